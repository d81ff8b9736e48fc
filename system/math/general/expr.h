// Arithmetic expression evaluator: turns a text such as "sin(M_PI/4)/2+x" into a double.
// Numbers, "+ - * /", brackets, 29 math functions and named variables bound to the
// caller's memory. A calculation is tokenized into a doubly linked list of tokens, which
// the evaluation then reduces in place to a single value token.
#pragma once

// Token types of exprOperator_t::type; function calls use the function's table type (100..128).
#define EXPR_TYPE_NONE 0
#define EXPR_TYPE_VALUE 1
#define EXPR_TYPE_VARIABLE 2
#define EXPR_TYPE_OPEN 10
#define EXPR_TYPE_CLOSE 11
#define EXPR_TYPE_COMMA 12
#define EXPR_TYPE_ADD 13
#define EXPR_TYPE_SUB 14
#define EXPR_TYPE_DIV 15
#define EXPR_TYPE_MUL 16
#define EXPR_TYPE_FUNCTION 100

#define EXPR_FUNCTION_COUNT 29
// Characters a token may hold; a longer token is refused as a parse error.
#define EXPR_TOKEN_MAX_LENGTH 31

struct exprVariable_t {
    union {
        void *valuePointer;
        float *floatPointer;
        double *doublePointer;  // the only view the evaluator reads through
        short *shortPointer;
        int *intPointer;
        long *longPointer;
    };
    char *name;
    exprVariable_t *prev;
    exprVariable_t *next;
};

struct exprOperator_t {
    double value;
    int type;
    int isLocked;    // 1 on the brackets of a function's reduced argument list
    int isNegative;  // 1 when a variable or function was read with a leading "-"
    char *actual;    // text as read, or the decimal text of a computed value
    exprVariable_t *variable;
    exprOperator_t *prev;
    exprOperator_t *next;
};

struct exprCalculation_t {
    char *expression;
    exprVariable_t *variableHead;
    exprVariable_t *variableTail;
    exprOperator_t *operatorHead;
    exprOperator_t *operatorTail;
    int isError;    // 1 after a calculation that failed, else 0
    double result;  // value of the last calculation
};

struct exprFunction_t {
    int type;
    const char *name;
    int params;
    const char *description;
};

extern const exprFunction_t functionList[EXPR_FUNCTION_COUNT];

// Module settings: when not 0, tokens (isTokenTrace) or evaluation steps (isCalcTrace) are
// logged. Both are off.
extern int isTokenTrace;
extern int isCalcTrace;

// A new calculation holding a copy of the text, with "M_PI" already bound. Null text is refused.
exprCalculation_t *exprNewExpression(const char *expression);
// Binds name (copied) to the caller's double, read when the calculation is evaluated.
exprVariable_t *exprAddVariable(exprCalculation_t *calculation, const char *name, double *valuePointer);
void exprFreeExpression(exprCalculation_t *calculation);
// Tokenizes and evaluates; the value is also left in result, and isError tells whether it
// failed. Evaluating again starts over from the text with the variables' current values.
double exprCalculateExpression(exprCalculation_t *calculation);

// The tokenizer: appends the text's tokens; 0 when it stopped at something it cannot read.
int parseExpression(exprCalculation_t *calculation);
void calculateSubExpression(exprCalculation_t *calculation, exprOperator_t *start, exprOperator_t *end);
double getOperatorDoubleValue(exprCalculation_t *calculation, exprOperator_t *op);
double getFunctionDoubleValue(exprCalculation_t *calculation, exprOperator_t *op);
void setOperator(exprOperator_t *op, int type, double value);
int isFunction(int type);
int isValueTypeValid(int type);
