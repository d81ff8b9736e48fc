// The expression evaluator: tokenizer, bracket-by-bracket reduction of the token list,
// the function table and the calculation's lifetime (see expr.h). Errors are logged and
// the evaluation always runs to its end and returns a number.
#include "system/math/general/expr.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/debug/debugPrint.h"

// ---- Module state ----
static constexpr char skipCharacters[] = " \t\n\r";
static constexpr char digitCharacters[] = "0123456789.";
static constexpr char exprCharacters[] = "+-/*(),";
static constexpr char signValueValidCharacters[] = "+-/*(,";

// The token buffer: the text of the pending token, shared by all calculations.
static char variable[EXPR_TOKEN_MAX_LENGTH + 1];
static int variableLength = 0;

static double pi = 3.141592653589793;

int isTokenTrace = 0;
int isCalcTrace = 0;

// The bounds of the sub-expression being reduced. Removing a token clears the matching
// pointer, so the closing step never touches a bound that a pass has merged away.
static exprOperator_t *reduceStart = nullptr;
static exprOperator_t *reduceEnd = nullptr;

// Depth of function calls evaluated inside one another's parameter lists. Calls whose
// brackets were reduced are evaluated innermost first and never nest; only broken texts
// (e.g. "sin(sin(sin(..." without closing brackets) do, and those fail anyway, so the
// limit only keeps such texts from exhausting the stack.
static int functionDepth = 0;
static const int maxFunctionDepth = 32;

const exprFunction_t functionList[EXPR_FUNCTION_COUNT] = {
    {100, "sqrt", 1, "square root"},
    {101, "sinf", 1, "sine"},
    {102, "sin", 1, "sine"},
    {103, "cosf", 1, "cosine"},
    {104, "cos", 1, "cosine"},
    {105, "tanf", 1, "tangent"},
    {106, "tan", 1, "tangent"},
    {107, "powf", 2, "raise x to the power of y, x^y"},
    {108, "pow", 2, "raise x to the power of y, x^y"},
    {109, "acos", 1, "arc cosine"},
    {110, "asin", 1, "arc sine"},
    {111, "atan", 1, "one-parameter arc tangent"},
    {112, "atan2", 2, "two-parameter arc tangent"},
    {113, "cosh", 1, "hyperbolic cosine"},
    {114, "sinh", 1, "hyperbolic sine"},
    {115, "tanh", 1, "hyperbolic tangent"},
    {116, "log", 1, "natural logarithm"},
    {117, "log10", 1, "base-10 logarithm"},
    {118, "hypot", 2, "hypotenuse, sqrt(x^2 + y^2)"},
    {119, "fmod", 2, "floating-point remainder (modulus)"},
    {120, "fabs", 1, "absolute value of a floating-point number"},
    {121, "floor", 1, "the largest integer not greater than parameter"},
    {122, "ceil", 1, "the smallest integer not less than parameter"},
    {123, "exp", 1, "exponential function"},
    {124, "expl", 1, "exponential function"},
    {125, "expf", 1, "exponential function"},
    {126, "exp2", 1, "raise 2 to the power of x, 2^x"},
    {127, "exp2l", 1, "raise 2 to the power of x, 2^x"},
    {128, "exp2f", 1, "raise 2 to the power of x, 2^x"},
};

// ---- Internal helpers ----

enum charClass_t { CHAR_OTHER, CHAR_SKIP, CHAR_DIGIT, CHAR_NAME, CHAR_EXPR };

// Character classes of the tokenizer, one lookup per character.
struct charTable_t {
    unsigned char classOf[256];
};

static constexpr charTable_t makeCharTable()
{
    charTable_t table{};
    for (int c = 'a'; c <= 'z'; c++)
        table.classOf[c] = CHAR_NAME;
    for (int c = 'A'; c <= 'Z'; c++)
        table.classOf[c] = CHAR_NAME;
    table.classOf[static_cast<unsigned char>('_')] = CHAR_NAME;
    for (const char *p = skipCharacters; *p; p++)
        table.classOf[static_cast<unsigned char>(*p)] = CHAR_SKIP;
    for (const char *p = digitCharacters; *p; p++)
        table.classOf[static_cast<unsigned char>(*p)] = CHAR_DIGIT;
    for (const char *p = exprCharacters; *p; p++)
        table.classOf[static_cast<unsigned char>(*p)] = CHAR_EXPR;
    return table;
}

static constexpr charTable_t charTable = makeCharTable();

static charClass_t classify(unsigned char c) { return static_cast<charClass_t>(charTable.classOf[c]); }

// ---- Token memory ----
// A token is one block: the record followed by room for its text. Every text the tokenizer
// reads fits there, and so do the usual value texts, so reading a token or turning it into
// a value allocates nothing more. Only a longer value text goes to its own allocation.
static const size_t tokenTextRoom = EXPR_TOKEN_MAX_LENGTH + 1;

static char *tokenRoom(exprOperator_t *op) { return reinterpret_cast<char *>(op + 1); }

static void freeToken(exprOperator_t *op)
{
    if (op->actual != tokenRoom(op))
        std::free(op->actual);
    std::free(op);
}

// Replaces the token's text; false only when out of memory (the token then has no text).
static bool setTokenText(exprOperator_t *op, const char *text, size_t length)
{
    bool hasRoom = op->actual == tokenRoom(op);
    if (!hasRoom)
        std::free(op->actual);
    op->actual = nullptr;
    char *target = hasRoom && length < tokenTextRoom ? tokenRoom(op) : static_cast<char *>(std::malloc(length + 1));
    if (!target)
        return false;
    std::memcpy(target, text, length);
    target[length] = '\0';
    op->actual = target;
    return true;
}

// The "%f" text of a value (six decimals, rounded half to even like the standard
// formatter) for finite values below 1e15, computed exactly from the binary value with
// 128-bit integers. Returns the length written into buffer (at least 40 bytes), or -1
// when the value needs the standard formatter.
static int fixedText(double value, char *buffer)
{
    if (!std::isfinite(value))
        return -1;
    double magnitude = std::fabs(value);
    if (magnitude >= 1e15)
        return -1;
    int exponent = 0;
    double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int shift = 53 - exponent;                             // magnitude = mantissa / 2^shift
    if (shift <= 0)
        return -1;
    unsigned __int128 micros = 0;  // magnitude in millionths, rounded
    if (shift < 128) {
        unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
        micros = scaled >> shift;
        unsigned __int128 rest = scaled - (micros << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest > half || (rest == half && (micros & 1)))
            micros++;
    }
    uint64_t whole;
    unsigned fractionDigits;
    if ((micros >> 64) == 0) {  // the usual case; 64-bit division is much cheaper
        uint64_t small = static_cast<uint64_t>(micros);
        whole = small / 1000000u;
        fractionDigits = static_cast<unsigned>(small % 1000000u);
    } else {
        whole = static_cast<uint64_t>(micros / 1000000u);
        fractionDigits = static_cast<unsigned>(micros % 1000000u);
    }

    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    int length = 0;
    if (std::signbit(value))
        buffer[length++] = '-';
    while (count)
        buffer[length++] = digits[--count];
    if (fractionDigits) {
        buffer[length++] = '.';
        for (unsigned place = 100000; place && fractionDigits; place /= 10) {
            buffer[length++] = static_cast<char>('0' + fractionDigits / place);
            fractionDigits %= place;
        }
    }
    buffer[length] = '\0';
    return length;
}

// The value printed with "%f", trailing zeros of the fraction (and a bare point) removed,
// stored as the token's text. Large magnitudes are sized from the formatter's own count, so
// no text is ever cut.
static void setValueText(exprOperator_t *op, double value)
{
    char buffer[64];
    int fast = fixedText(value, buffer);
    if (fast >= 0) {
        setTokenText(op, buffer, static_cast<size_t>(fast));
        return;
    }
    std::string large;
    char *text = buffer;
    int n = std::snprintf(buffer, sizeof buffer, "%f", value);
    if (n < 0) {
        setTokenText(op, "", 0);
        return;
    }
    if (static_cast<size_t>(n) >= sizeof buffer) {
        large.resize(static_cast<size_t>(n) + 1);
        std::snprintf(&large[0], large.size(), "%f", value);
        text = &large[0];
    }
    size_t length = static_cast<size_t>(n);
    if (std::memchr(text, '.', length)) {
        while (length > 0 && text[length - 1] == '0')
            length--;
        if (length > 0 && text[length - 1] == '.')
            length--;
    }
    setTokenText(op, text, length);
}

static exprOperator_t *addOperator(exprCalculation_t *calculation)
{
    exprOperator_t *op = static_cast<exprOperator_t *>(std::calloc(1, sizeof(exprOperator_t) + tokenTextRoom));
    if (!op)
        return nullptr;
    op->actual = tokenRoom(op);
    op->prev = calculation->operatorTail;
    if (calculation->operatorTail)
        calculation->operatorTail->next = op;
    else
        calculation->operatorHead = op;
    calculation->operatorTail = op;
    return op;
}

static void deleteExprOperator(exprCalculation_t *calculation, exprOperator_t *op)
{
    if (!op)
        return;
    if (op->prev)
        op->prev->next = op->next;
    if (op->next)
        op->next->prev = op->prev;
    if (calculation->operatorHead == op)
        calculation->operatorHead = op->next;
    if (calculation->operatorTail == op)
        calculation->operatorTail = op->prev;
    if (reduceStart == op)
        reduceStart = nullptr;
    if (reduceEnd == op)
        reduceEnd = nullptr;
    freeToken(op);
}

static void freeOperators(exprCalculation_t *calculation)
{
    exprOperator_t *op = calculation->operatorHead;
    while (op) {
        exprOperator_t *next = op->next;
        freeToken(op);
        op = next;
    }
    calculation->operatorHead = nullptr;
    calculation->operatorTail = nullptr;
}

static const char *textOf(const exprOperator_t *op) { return op && op->actual ? op->actual : ""; }

static int functionType(const char *name)
{
    // Rows searched in table order; the first character rules out most rows at once.
    for (const exprFunction_t &row : functionList)
        if (row.name[0] == name[0] && std::strcmp(row.name, name) == 0)
            return row.type;
    return EXPR_TYPE_VARIABLE;
}

static int operatorType(char c)
{
    switch (c) {
    case '(': return EXPR_TYPE_OPEN;
    case ')': return EXPR_TYPE_CLOSE;
    case ',': return EXPR_TYPE_COMMA;
    case '+': return EXPR_TYPE_ADD;
    case '-': return EXPR_TYPE_SUB;
    case '/': return EXPR_TYPE_DIV;
    case '*': return EXPR_TYPE_MUL;
    default: return EXPR_TYPE_NONE;
    }
}

// ---- Tokenizer ----

enum pendingKind_t { PENDING_NONE, PENDING_NUMBER, PENDING_OPERATOR, PENDING_NAME };

// A pending "+" or "-" is a sign at the start, or after a one-character token that cannot
// end an operand.
static bool isSignPending(const exprCalculation_t *calculation)
{
    if (variableLength != 1 || (variable[0] != '+' && variable[0] != '-'))
        return false;
    const exprOperator_t *last = calculation->operatorTail;
    if (!last)
        return true;
    const char *text = textOf(last);
    return text[0] != '\0' && text[1] == '\0' && std::strchr(signValueValidCharacters, text[0]);
}

// Appends the pending token to the list and clears the buffer. False only when out of memory.
static bool emitPending(exprCalculation_t *calculation, pendingKind_t &kind)
{
    if (kind == PENDING_NONE || variableLength == 0) {
        kind = PENDING_NONE;
        variableLength = 0;
        variable[0] = '\0';
        return true;
    }
    variable[variableLength] = '\0';
    if (isTokenTrace)
        debugNote("%s\n", variable);
    exprOperator_t *op = addOperator(calculation);
    if (!op)
        return false;
    if (!setTokenText(op, variable, static_cast<size_t>(variableLength)))
        return false;
    switch (kind) {
    case PENDING_NUMBER:
        op->type = EXPR_TYPE_VALUE;
        op->value = std::strtod(variable, nullptr);
        break;
    case PENDING_OPERATOR:
        op->type = operatorType(variable[0]);
        break;
    case PENDING_NAME: {
        const char *name = variable;
        if (name[0] == '-' || name[0] == '+') {
            op->isNegative = name[0] == '-';
            name++;
        }
        op->type = functionType(name);
        break;
    }
    case PENDING_NONE:
        break;
    }
    kind = PENDING_NONE;
    variableLength = 0;
    variable[0] = '\0';
    return true;
}

int parseExpression(exprCalculation_t *calculation)
{
    if (!calculation || !calculation->expression)
        return 0;
    variableLength = 0;
    variable[0] = '\0';
    pendingKind_t kind = PENDING_NONE;
    const char *text = calculation->expression;

    for (size_t i = 0; text[i] != '\0'; i++) {
        char c = text[i];
        charClass_t cls = classify(static_cast<unsigned char>(c));
        switch (cls) {
        case CHAR_SKIP:
            if (!emitPending(calculation, kind))
                return 0;
            continue;
        case CHAR_DIGIT:
            if (kind == PENDING_OPERATOR) {
                if (isSignPending(calculation)) {
                    kind = PENDING_NUMBER;
                } else if (!emitPending(calculation, kind)) {
                    return 0;
                }
            }
            if (kind == PENDING_NONE)
                kind = PENDING_NUMBER;
            break;
        case CHAR_NAME:
            if (kind == PENDING_NUMBER && !emitPending(calculation, kind))
                return 0;
            if (kind == PENDING_OPERATOR) {
                if (isSignPending(calculation)) {
                    kind = PENDING_NAME;
                } else if (!emitPending(calculation, kind)) {
                    return 0;
                }
            }
            kind = PENDING_NAME;
            break;
        case CHAR_EXPR:
            if (!emitPending(calculation, kind))
                return 0;
            kind = PENDING_OPERATOR;
            break;
        case CHAR_OTHER:
            break;
        }
        bool isUnreadable = cls == CHAR_OTHER;
        if (isUnreadable || variableLength >= EXPR_TOKEN_MAX_LENGTH) {
            // Show the text with a caret under the position where reading stopped; the
            // pending token and the rest of the text are dropped.
            std::string shown(variable, static_cast<size_t>(variableLength));
            debugNote("%s\n", text);
            for (size_t blank = 0; blank < i; blank++)
                debugNote(" ");
            debugNote("^\n");
            if (isUnreadable)
                debugNote("Could not parse '%s%c' in position %zu\n", shown.c_str(), c, i);
            else
                debugNote("Could not parse '%s...' in position %zu, a token holds at most %d characters\n",
                          shown.c_str(), i, EXPR_TOKEN_MAX_LENGTH);
            variableLength = 0;
            variable[0] = '\0';
            return 0;
        }
        variable[variableLength++] = c;
    }
    return emitPending(calculation, kind) ? 1 : 0;
}

// ---- Evaluation ----

int isFunction(int type) { return type >= EXPR_TYPE_FUNCTION; }

int isValueTypeValid(int type) { return type == EXPR_TYPE_VALUE || type == EXPR_TYPE_VARIABLE || isFunction(type); }

void setOperator(exprOperator_t *op, int type, double value)
{
    if (!op)
        return;
    op->type = type;
    op->value = value;
    setValueText(op, value);
}

static exprVariable_t *findVariable(exprCalculation_t *calculation, const char *name)
{
    for (exprVariable_t *v = calculation->variableHead; v; v = v->next)
        if (std::strcmp(v->name, name) == 0)
            return v;
    return nullptr;
}

double getOperatorDoubleValue(exprCalculation_t *calculation, exprOperator_t *op)
{
    if (!calculation) {
        debugNote("getOperatorDoubleValue: expression is null!\n");
        return 0.0;
    }
    if (!op) {
        debugNote("getOperatorDoubleValue: empty!\n");
        calculation->isError = 1;
        return 0.0;
    }
    if (op->type == EXPR_TYPE_VALUE)
        return op->value;
    if (op->type == EXPR_TYPE_VARIABLE) {
        if (!op->variable) {
            // A leading sign is not part of the name the variable is bound under.
            const char *name = textOf(op);
            if (name[0] == '-' || name[0] == '+')
                name++;
            op->variable = findVariable(calculation, name);
        }
        if (!op->variable || !op->variable->doublePointer) {
            debugNote("getOperatorDoubleValue: could not find variable '%s'!\n", textOf(op));
            return 0.0;
        }
        double value = *op->variable->doublePointer;
        return op->isNegative ? -value : value;
    }
    if (isFunction(op->type))
        return getFunctionDoubleValue(calculation, op);
    debugNote("getOperatorDoubleValue: invalid operator type: %d!\n", op->type);
    calculation->isError = 1;
    return 0.0;
}

static double computeFunction(int type, double x, double y)
{
    switch (type) {
    case 100: return std::sqrt(x);
    case 101:
    case 102: return std::sin(x);
    case 103:
    case 104: return std::cos(x);
    case 105:
    case 106: return std::tan(x);
    case 107:
    case 108: return std::pow(x, y);
    case 109: return std::acos(x);
    case 110: return std::asin(x);
    case 111: return std::atan(x);
    case 112: return std::atan2(x, y);
    case 113: return std::cosh(x);
    case 114: return std::sinh(x);
    case 115: return std::tanh(x);
    case 116: return std::log(x);
    case 117: return std::log10(x);
    case 118: return std::hypot(x, y);
    case 119: return std::fmod(x, y);
    case 120: return std::fabs(x);
    case 121: return std::floor(x);
    case 122: return std::ceil(x);
    case 123:
    case 124: return std::exp(x);
    case 125: return static_cast<double>(std::exp(static_cast<float>(x)));
    case 126: return std::exp2(x);
    case 127: return static_cast<double>(std::exp2(static_cast<long double>(x)));
    case 128: return static_cast<double>(std::exp2(static_cast<float>(x)));
    default: return 0.0;
    }
}

// Marks the calculation failed after a logged error of a function call.
static double functionFailed(exprCalculation_t *calculation)
{
    calculation->isError = 1;
    return 0.0;
}

double getFunctionDoubleValue(exprCalculation_t *calculation, exprOperator_t *op)
{
    if (!calculation || !op)
        return getOperatorDoubleValue(calculation, op);
    if (!isFunction(op->type) || op->type >= EXPR_TYPE_FUNCTION + EXPR_FUNCTION_COUNT) {
        debugNote("getOperatorDoubleValue: invalid operator type: %d!\n", op->type);
        return functionFailed(calculation);
    }
    const exprFunction_t &row = functionList[op->type - EXPR_TYPE_FUNCTION];
    const char *name = textOf(op);

    if (isCalcTrace)
        debugNote("%s: ", name);
    exprOperator_t *open = op->next;
    if (!open || open->type != EXPR_TYPE_OPEN) {
        if (isCalcTrace)
            debugNote("\n");
        debugNote("Parse error! Function '%s' missing opening bracket from function start!\n", name);
        return functionFailed(calculation);
    }
    if (functionDepth >= maxFunctionDepth) {
        if (isCalcTrace)
            debugNote("\n");
        debugNote("Parse error! Function '%s' is nested deeper than %d calls!\n", name, maxFunctionDepth);
        return functionFailed(calculation);
    }

    double params[2] = {0.0, 0.0};
    exprOperator_t *at = open;
    for (int i = 0; i < row.params; i++) {
        at = at->next;
        if (at && at->type == EXPR_TYPE_COMMA) {
            if (isCalcTrace)
                debugNote(", ");
            at = at->next;
        }
        if (!at) {
            // The call is cut off by the end of the text.
            if (isCalcTrace)
                debugNote("\n");
            return getOperatorDoubleValue(calculation, nullptr);
        }
        if (at->type == EXPR_TYPE_CLOSE) {
            if (isCalcTrace)
                debugNote("\n");
            debugNote("Error parsing function '%s', not enough params given!\n", name);
            return functionFailed(calculation);
        }
        functionDepth++;
        params[i] = getOperatorDoubleValue(calculation, at);
        functionDepth--;
        if (isCalcTrace)
            debugNote("%s", textOf(at));
    }
    exprOperator_t *close = at->next;
    if (close && close->type == EXPR_TYPE_COMMA) {
        if (isCalcTrace)
            debugNote("\n");
        debugNote("Parse error! Function '%s' has too many parameters. Function should have %d parameters!\n", name,
                  row.params);
        return functionFailed(calculation);
    }
    if (!close || close->type != EXPR_TYPE_CLOSE) {
        if (isCalcTrace)
            debugNote("\n");
        debugNote("Parse error! Function '%s' requires closing bracket to end of the function!\n", name);
        return functionFailed(calculation);
    }

    double result = computeFunction(row.type, params[0], params[1]);
    exprOperator_t *after = close->next;
    while (op->next && op->next != after)
        deleteExprOperator(calculation, op->next);
    if (op->isNegative)
        result = -result;
    setOperator(op, EXPR_TYPE_VALUE, result);
    if (isCalcTrace)
        debugNote(" = %s\n", textOf(op));
    return result;
}

// One "*", "/", "+" or "-": the left operand becomes the value token, the operator and the
// right operand go. A missing operand counts as 0 (logged, calculation failed); with no
// left operand the operator token itself holds the value. Returns the value token.
static exprOperator_t *reduceOperator(exprCalculation_t *calculation, exprOperator_t *op)
{
    exprOperator_t *left = op->prev;
    exprOperator_t *right = op->next;
    if ((left && !isValueTypeValid(left->type)) || (right && !isValueTypeValid(right->type))) {
        debugNote("Could not parse expression '%s%s%s'\n", textOf(left), textOf(op), textOf(right));
        calculation->isError = 1;
    }
    double a = getOperatorDoubleValue(calculation, left);
    double b = getOperatorDoubleValue(calculation, right);
    double result = 0.0;
    const char *label = "";
    char sign = '?';
    switch (op->type) {
    case EXPR_TYPE_MUL: result = a * b; label = "MUL"; sign = '*'; break;
    case EXPR_TYPE_DIV: result = a / b; label = "DIV"; sign = '/'; break;
    case EXPR_TYPE_ADD: result = a + b; label = "SUM"; sign = '+'; break;
    case EXPR_TYPE_SUB: result = a - b; label = "SUB"; sign = '-'; break;
    default: break;
    }
    if (isCalcTrace)
        debugNote("%s: %s%c%s=%f\n", label, textOf(left), sign, textOf(right), result);
    exprOperator_t *target = left ? left : op;
    if (right)
        deleteExprOperator(calculation, right);
    if (left)
        deleteExprOperator(calculation, op);
    setOperator(target, EXPR_TYPE_VALUE, result);
    return target;
}

void calculateSubExpression(exprCalculation_t *calculation, exprOperator_t *start, exprOperator_t *end)
{
    if (!calculation || !start)
        return;
    reduceStart = start;
    reduceEnd = end;

    // Functions, "*" and "/" first, then "+" and "-"; each pass ends at the first ")".
    exprOperator_t *op = start;
    while (op && op->type != EXPR_TYPE_CLOSE) {
        if (op->type == EXPR_TYPE_MUL || op->type == EXPR_TYPE_DIV) {
            op = reduceOperator(calculation, op)->next;
        } else {
            if (isFunction(op->type))
                getFunctionDoubleValue(calculation, op);
            op = op->next;
        }
    }
    op = reduceStart;
    while (op && op->type != EXPR_TYPE_CLOSE) {
        if (op->type == EXPR_TYPE_ADD || op->type == EXPR_TYPE_SUB)
            op = reduceOperator(calculation, op)->next;
        else
            op = op->next;
    }

    start = reduceStart;
    end = reduceEnd;
    reduceStart = nullptr;
    reduceEnd = nullptr;
    if (!start)
        return;
    if (start->prev && isFunction(start->prev->type)) {
        // The brackets stay as the function's argument list, now holding single values.
        start->isLocked = 1;
        if (end)
            end->isLocked = 1;
    } else if (start->type == EXPR_TYPE_OPEN) {
        bool isEndClosing = end && end != start && end->type == EXPR_TYPE_CLOSE;
        deleteExprOperator(calculation, start);
        if (isEndClosing)
            deleteExprOperator(calculation, end);
    }
}

// Reduces bracket pairs innermost first, restarting from the head after each pair.
static void reduceBrackets(exprCalculation_t *calculation)
{
    exprOperator_t *open = nullptr;
    exprOperator_t *op = calculation->operatorHead;
    while (op) {
        if (op->type == EXPR_TYPE_OPEN && !op->isLocked) {
            open = op;
        } else if (op->type == EXPR_TYPE_CLOSE && !op->isLocked) {
            if (open) {
                calculateSubExpression(calculation, open, op);
                open = nullptr;
                op = calculation->operatorHead;
                continue;
            }
            debugNote("Parse error! Excessive closing bracket in expression.\n");
        }
        op = op->next;
    }
    if (open)
        debugNote("Parse error! Excessive open bracket in expression.\n");
}

static void traceTokens(exprCalculation_t *calculation, const char *title)
{
    debugNote("%s", title);
    for (exprOperator_t *op = calculation->operatorHead; op; op = op->next)
        debugNote("%s", textOf(op));
    debugNote("'\n");
}

double exprCalculateExpression(exprCalculation_t *calculation)
{
    if (!calculation) {
        debugNote("exprCalculateExpression: expression is null!\n");
        return 0.0;
    }
    // A calculation may be evaluated again: it starts over from its text.
    freeOperators(calculation);
    calculation->isError = 0;
    functionDepth = 0;

    if (isCalcTrace)
        debugNote("user      expression = '%s'\n", calculation->expression);
    int isParsed = parseExpression(calculation);
    bool hasTokens = calculation->operatorHead != nullptr;
    if (isParsed) {
        if (isCalcTrace) {
            debugNote("user      expression = '%s'\n", calculation->expression);
            traceTokens(calculation, "tokenized expression = '");
        }
        reduceBrackets(calculation);
        if (calculation->operatorHead)
            calculateSubExpression(calculation, calculation->operatorHead, calculation->operatorTail);
        if (isCalcTrace)
            traceTokens(calculation, "unrolled expression = '");
    }

    exprOperator_t *first = calculation->operatorHead;
    if (isParsed && !hasTokens) {
        calculation->isError = 1;
        debugNote("Calculation failed, the expression is empty!\n");
    } else if (!isParsed || !first || first->next || calculation->isError ||
               (first->type != EXPR_TYPE_VALUE && first->type != EXPR_TYPE_VARIABLE)) {
        // Besides leftover tokens, a lone bracket or comma (e.g. ")") holds no value either.
        calculation->isError = 1;
        debugNote("Calculation failed due to a parse error!\n");
    } else if (first->type == EXPR_TYPE_VARIABLE) {
        first->value = getOperatorDoubleValue(calculation, first);
    }
    calculation->result = first ? first->value : 0.0;
    if (isCalcTrace)
        debugNote("%s = %f\n", calculation->expression, calculation->result);
    return calculation->result;
}

// ---- Lifetime ----

exprCalculation_t *exprNewExpression(const char *expression)
{
    if (!expression) {
        debugNote("exprNewExpression: expression is null!\n");
        return nullptr;
    }
    // The record and its copy of the text are one block.
    size_t length = std::strlen(expression);
    exprCalculation_t *calculation =
        static_cast<exprCalculation_t *>(std::calloc(1, sizeof(exprCalculation_t) + length + 1));
    if (!calculation)
        return nullptr;
    calculation->expression = reinterpret_cast<char *>(calculation + 1);
    std::memcpy(calculation->expression, expression, length + 1);
    if (!exprAddVariable(calculation, "M_PI", &pi)) {
        exprFreeExpression(calculation);
        return nullptr;
    }
    return calculation;
}

exprVariable_t *exprAddVariable(exprCalculation_t *calculation, const char *name, double *valuePointer)
{
    if (!calculation) {
        debugNote("exprAddVariable: expression is null!\n");
        return nullptr;
    }
    if (!name || !valuePointer) {
        debugNote("exprAddVariable: variable name or value pointer is null!\n");
        return nullptr;
    }
    // The record and its copy of the name are one block.
    size_t length = std::strlen(name);
    exprVariable_t *v = static_cast<exprVariable_t *>(std::calloc(1, sizeof(exprVariable_t) + length + 1));
    if (!v)
        return nullptr;
    v->name = reinterpret_cast<char *>(v + 1);
    std::memcpy(v->name, name, length + 1);
    v->doublePointer = valuePointer;
    v->prev = calculation->variableTail;
    if (calculation->variableTail)
        calculation->variableTail->next = v;
    else
        calculation->variableHead = v;
    calculation->variableTail = v;
    return v;
}

void exprFreeExpression(exprCalculation_t *calculation)
{
    if (!calculation) {
        debugNote("exprFreeExpression: expression is null!\n");
        return;
    }
    exprVariable_t *v = calculation->variableHead;
    while (v) {
        exprVariable_t *next = v->next;
        std::free(v);
        v = next;
    }
    freeOperators(calculation);
    std::free(calculation);
}
