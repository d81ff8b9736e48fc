// Expression evaluator: tokens of the sign rule, values of the reduction, the function
// table, the exact log lines of every failure, and a deterministic fuzz run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/support.h"
#include "system/math/general/expr.h"

namespace {

// Everything a test needs from one evaluation, copied out so that it outlives the calculation.
struct Outcome {
    double result;
    int isError;
    std::vector<std::string> messages;  // message lines, blank lines dropped
    std::string out;                    // everything written
};

// The pointer is handed to the expression as it is, so the double must stay alive for the whole
// evaluate() call.
struct Binding {
    const char *name;
    double *pointer;
};

// Messages that end in their own line break leave a blank line behind, and dropping those lets
// tests compare texts alone. A line holding a single space is kept, which the caret tests depend
// on.
std::vector<std::string> nonEmpty(const std::vector<std::string> &lines)
{
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        if (!line.empty())
            kept.push_back(line);
    return kept;
}

// Binds, calculates, copies the outcome and frees, all inside one capture, so messages from each
// of these steps end up in the outcome. Bindings are added in the order given, which matters when
// two share a name.
Outcome evaluate(const std::string &text, const std::vector<Binding> &bindings = {})
{
    // isError starts at -1, a value no finished evaluation is expected to give, so an early exit
    // cannot pass for success or for a reported failure.
    Outcome outcome{0.0, -1, {}, ""};
    outcome.out = captureStdout([&] {
        exprCalculation_t *calc = exprNewExpression(text.c_str());
        // A failed ASSERT returns from the lambda alone. evaluate() then carries on and returns
        // the initial outcome with isError still -1.
        ASSERT_NE(calc, nullptr);
        for (const Binding &b : bindings)
            exprAddVariable(calc, b.name, b.pointer);
        double value = exprCalculateExpression(calc);
        // Comparing bytes lets a NaN match itself, which == would refuse, and also tells -0 from
        // 0.
        EXPECT_EQ(std::memcmp(&value, &calc->result, sizeof value), 0) << text;
        outcome.result = value;
        outcome.isError = calc->isError;
        exprFreeExpression(calc);
    });
    outcome.messages = nonEmpty(messageLines(outcome.out));
    return outcome;
}

// A copy of one list node. The text is held as a std::string because the node is gone once the
// expression is freed.
struct Token {
    int type;
    std::string actual;
    int isNegative;
    double value;
};

// Runs the parser without the calculation and returns whatever tokens are on the list, even when
// parsing failed. The parser's return value goes to the optional parsed argument.
std::vector<Token> tokenize(const std::string &text, int *parsed = nullptr)
{
    std::vector<Token> tokens;
    captureStdout([&] {
        exprCalculation_t *calc = exprNewExpression(text.c_str());
        int result = parseExpression(calc);
        if (parsed)
            *parsed = result;
        for (exprOperator_t *op = calc->operatorHead; op; op = op->next) {
            tokens.push_back({op->type, op->actual, op->isNegative, op->value});
            // Checks the double links along the way: each successor must point back here, and the
            // last node must be the tail. For an empty list the loop body never runs, so the tail
            // is not looked at.
            if (op->next)
                EXPECT_EQ(op->next->prev, op);
            else
                EXPECT_EQ(calc->operatorTail, op);
        }
        exprFreeExpression(calc);
    });
    return tokens;
}

// Turns a token list into one string, so a mismatch prints both lists in full. "-x" becomes "[2
// '-x' neg]". The numeric value is left out and has to be compared separately.
std::string describe(const std::vector<Token> &tokens)
{
    std::string text;
    for (const Token &t : tokens)
        text += "[" + std::to_string(t.type) + " '" + t.actual + "'" + (t.isNegative ? " neg" : "") + "]";
    return text;
}

}  // namespace

// ---- Tokenizer ----

TEST(ExprTokens, SignRuleAndNames)
{
    struct Case {
        const char *text;
        std::vector<Token> tokens;
    };
    // A sign joins the token after it at the start of the text or after an operator, an opening
    // bracket or a comma. After a number, a name or a closing bracket it is an operator, so "2--3"
    // reads as 2, -, -3, and "5 -3" as 5, -, 3. A sign followed by a space also stays an operator,
    // as in "- 5". Negative numbers carry the sign in their value with isNegative 0, while names
    // and functions set isNegative to 1.
    const Case cases[] = {
        {"1+2", {{1, "1", 0, 1}, {13, "+", 0, 0}, {1, "2", 0, 2}}},
        {" 1 +\t2\r\n", {{1, "1", 0, 1}, {13, "+", 0, 0}, {1, "2", 0, 2}}},
        {"-5+3", {{1, "-5", 0, -5}, {13, "+", 0, 0}, {1, "3", 0, 3}}},
        {"2/-3", {{1, "2", 0, 2}, {15, "/", 0, 0}, {1, "-3", 0, -3}}},
        {"2--3", {{1, "2", 0, 2}, {14, "-", 0, 0}, {1, "-3", 0, -3}}},
        {"-5-3", {{1, "-5", 0, -5}, {14, "-", 0, 0}, {1, "3", 0, 3}}},
        {"(1)-3", {{10, "(", 0, 0}, {1, "1", 0, 1}, {11, ")", 0, 0}, {14, "-", 0, 0}, {1, "3", 0, 3}}},
        {"x-3", {{2, "x", 0, 0}, {14, "-", 0, 0}, {1, "3", 0, 3}}},
        {"5 -3", {{1, "5", 0, 5}, {14, "-", 0, 0}, {1, "3", 0, 3}}},
        {"-x", {{2, "-x", 1, 0}}},
        {"+x", {{2, "+x", 0, 0}}},
        {"-sin(x)", {{102, "-sin", 1, 0}, {10, "(", 0, 0}, {2, "x", 0, 0}, {11, ")", 0, 0}}},
        {"2x", {{1, "2", 0, 2}, {2, "x", 0, 0}}},
        {"x2", {{2, "x2", 0, 0}}},
        {"Sin(x)", {{2, "Sin", 0, 0}, {10, "(", 0, 0}, {2, "x", 0, 0}, {11, ")", 0, 0}}},
        {"pow(2,3)", {{108, "pow", 0, 0}, {10, "(", 0, 0}, {1, "2", 0, 2}, {12, ",", 0, 0}, {1, "3", 0, 3}, {11, ")", 0, 0}}},
        {"2*-x", {{1, "2", 0, 2}, {16, "*", 0, 0}, {2, "-x", 1, 0}}},
        {"(-1,+2)", {{10, "(", 0, 0}, {1, "-1", 0, -1}, {12, ",", 0, 0}, {1, "+2", 0, 2}, {11, ")", 0, 0}}},
        {"- 5", {{14, "-", 0, 0}, {1, "5", 0, 5}}},
        {"1.2.3", {{1, "1.2.3", 0, 1.2}}},
        {".5", {{1, ".5", 0, 0.5}}},
        {"M_PI", {{2, "M_PI", 0, 0}}},
        {"exp2l exp2f log10 atan2", {{127, "exp2l", 0, 0}, {128, "exp2f", 0, 0}, {117, "log10", 0, 0}, {112, "atan2", 0, 0}}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case &c : cases) {
        // Starts at -1 so that a result that was never written fails the check for 1.
        int parsed = -1;
        std::vector<Token> got = tokenize(c.text, &parsed);
        EXPECT_EQ(parsed, 1) << c.text;
        EXPECT_EQ(describe(got), describe(c.tokens)) << "text: '" << c.text << "'";
        // Bounded by both sizes, because a length mismatch has already been reported by the
        // comparison above and must not lead to reading past the shorter list.
        for (size_t i = 0; i < got.size() && i < c.tokens.size(); i++)
            EXPECT_EQ(got[i].value, c.tokens[i].value) << c.text << " token " << i;
    }
}

TEST(ExprTokens, EveryFunctionNameGivesItsType)
{
    // The fixed 29 makes any added or removed function fail here until the tests are brought in
    // line with the table.
    ASSERT_EQ(sizeof functionList / sizeof functionList[0], 29u);
    for (int i = 0; i < EXPR_FUNCTION_COUNT; i++) {
        // A function's type is 100 plus its row, so reordering rows changes token types. pow in
        // row 8 has type 108, for example.
        EXPECT_EQ(functionList[i].type, 100 + i);
        // The leading minus shows that the name is looked up without its sign, while sign and name
        // still form a single token.
        std::vector<Token> got = tokenize(std::string("-") + functionList[i].name);
        ASSERT_EQ(got.size(), 1u) << functionList[i].name;
        EXPECT_EQ(got[0].type, functionList[i].type) << functionList[i].name;
        EXPECT_EQ(got[0].isNegative, 1);
    }
}

TEST(ExprTokens, UnreadableCharacterShowsCaret)
{
    std::string out;
    int parsed = -1;
    std::vector<Token> got;
    out = captureStdout([&] {
        exprCalculation_t *calc = exprNewExpression("2^3");
        parsed = parseExpression(calc);
        // The 2 was still being read when the ^ stopped the parser, so it never reached the list.
        // The message shows it as part of '2^'.
        EXPECT_EQ(calc->operatorHead, nullptr);
        exprFreeExpression(calc);
    });
    EXPECT_EQ(parsed, 0);
    // splitLines keeps blank lines, unlike the evaluate() helper, so the exact layout of the log
    // can be checked here.
    std::vector<std::string> lines = splitLines(out);
    // Four notes, each a header line and its message (messages ending in a line break leave a blank line).
    ASSERT_EQ(lines.size(), 11u) << out;
    const char *header = "[0:00.000] system/math/general/expr.cpp:parseExpression():";
    // These are the header lines. The notes take 3, 2, 3 and 3 lines, which puts their headers at
    // 0, 3, 5 and 8 and gives 11 lines in total.
    for (size_t i : {0u, 3u, 5u, 8u}) {
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(lines[i].rfind(header, 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - 2), ": ") << lines[i];
    }
    EXPECT_EQ(lines[1], "2^3");
    EXPECT_EQ(lines[2], "");
    // One space is logged for each position before the bad character, here a single one for
    // position 1.
    EXPECT_EQ(lines[4], " ");
    EXPECT_EQ(lines[6], "^");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[9], "Could not parse '2^' in position 1");
    EXPECT_EQ(lines[10], "");
}

TEST(ExprTokens, TokensBeforeTheStopAreKept)
{
    int parsed = -1;
    // The space ends x2 before the # is met, so x2 is kept. Nothing after the # is read.
    std::vector<Token> got = tokenize("1 + x2 # 3", &parsed);
    EXPECT_EQ(parsed, 0);
    EXPECT_EQ(describe(got), "[1 '1'][13 '+'][2 'x2']");
}

TEST(ExprTokens, TokenOfThirtyOneCharactersFitsLongerIsRefused)
{
    // 31 characters is the longest token accepted. The +1 behind it shows that reading continues
    // normally after a token of full length.
    std::string name31(31, 'v');
    std::vector<Token> got = tokenize(name31 + "+1");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].actual, name31);

    std::string number40(40, '7');
    int parsed = -1;
    got = tokenize("1+" + number40, &parsed);
    EXPECT_EQ(parsed, 0);
    // The oversized number is dropped whole and not shortened to its first 31 digits.
    EXPECT_EQ(describe(got), "[1 '1'][13 '+']");

    Outcome o = evaluate("1+" + number40);
    EXPECT_EQ(o.isError, 1);
    // The digits start at position 2 and 31 of them fit in positions 2 to 32, so the 32nd, at
    // position 33, is refused. That gives 33 blank notes at indexes 1 to 33 and the caret at 34.
    // The blanks survive the filtering because each holds a space.
    ASSERT_EQ(o.messages.size(), 4u + 33u) << o.out;  // text, 33 blanks, caret, message, failure
    EXPECT_EQ(o.messages[0], "1+" + number40);
    EXPECT_EQ(o.messages[33], " ");
    EXPECT_EQ(o.messages[34], "^");
    EXPECT_EQ(o.messages[35], "Could not parse '" + std::string(31, '7') +
                                  "...' in position 33, a token holds at most 31 characters");
    EXPECT_EQ(o.messages[36], "Calculation failed due to a parse error!");
}

// ---- Values ----

TEST(ExprValues, WellFormedExpressionsWithoutMessages)
{
    const double pi = 3.141592653589793;
    struct Case {
        const char *text;
        double expected;
    };
    // Operators of equal rank group from the left: 8/4/2 is 2/2 = 1 and 2-3-4 is -1-4 = -5.
    // "((1+2)/3+4)/2" goes 3/3 = 1, 1+4 = 5, 5/2 = 2.5. Some odd spellings count as well formed
    // too: "1.2.3" is read as 1.2, and the leading comma in "sin(,1)" is skipped.
    const Case cases[] = {
        {"1+2-3", 0},
        {"2+3/4", 2.75},
        {"(2+3)/4", 1.25},
        {"8/4/2", 1},
        {"2-3-4", -5},
        {"2--3", 5},
        {"-2+5", 3},
        {"((1+2)/3+4)/2", 2.5},
        {"sqrt(sin(M_PI/2))", 1},
        {"pow(1+1,3)", 8},
        {"-sqrt(4)+5", 3},
        {"pow(2,10)", 1024},
        {"atan2(1,1)", pi / 4},
        {"atan2(1,0)", pi / 2},
        {"hypot(3,4)", 5},
        {"fmod(7,3)", 1},
        {"fmod(-7,3)", -1},
        {"fabs(-2)", 2},
        {"M_PI", pi},
        {"-M_PI", -pi},
        {"1 + 2", 3},
        {"2*3+4*5", 26},
        {"2*(3+4)", 14},
        {"(1)-3", -2},
        {"-5-3", -8},
        {"2*-3", -6},
        {"1.2.3*2", 2.4},
        {".5*4", 2},
        {"(((7)))", 7},
        {"pow(2,pow(2,3))/2", 128},
        {"sin(,1)", std::sin(1.0)},
        {"2*sin(0)+cos(0)*3", 3},
        {"-sin(M_PI/2)*-2", 2},
    };
    for (const Case &c : cases) {
        Outcome o = evaluate(c.text);
        EXPECT_EQ(o.isError, 0) << c.text;
        // Allows a few units in the last place, since cases such as atan2(1,1) are compared with
        // values worked out by another route.
        EXPECT_DOUBLE_EQ(o.result, c.expected) << c.text;
        EXPECT_TRUE(o.messages.empty()) << c.text << ":\n" << o.out;
    }
}

TEST(ExprValues, FunctionTableComputesEachRow)
{
    struct Case {
        const char *text;
        double expected;
    };
    // The same literals are spelled out in the texts below, so parser and test must arrive at
    // identical doubles.
    const double x = 0.3, y = 1.7;
    // The rows follow the order of functionList. A suffix in the name does not settle the
    // precision: sinf, cosf, tanf, powf and expl are expected to give the plain double result,
    // while expf and exp2f are computed in float and exp2l in long double before the cast to
    // double.
    const Case cases[] = {
        {"sqrt(0.3)", std::sqrt(x)},        {"sinf(0.3)", std::sin(x)},        {"sin(0.3)", std::sin(x)},
        {"cosf(0.3)", std::cos(x)},         {"cos(0.3)", std::cos(x)},         {"tanf(0.3)", std::tan(x)},
        {"tan(0.3)", std::tan(x)},          {"powf(0.3,1.7)", std::pow(x, y)}, {"pow(0.3,1.7)", std::pow(x, y)},
        {"acos(0.3)", std::acos(x)},        {"asin(0.3)", std::asin(x)},       {"atan(0.3)", std::atan(x)},
        {"atan2(0.3,1.7)", std::atan2(x, y)}, {"cosh(0.3)", std::cosh(x)},     {"sinh(0.3)", std::sinh(x)},
        {"tanh(0.3)", std::tanh(x)},        {"log(0.3)", std::log(x)},         {"log10(0.3)", std::log10(x)},
        {"hypot(0.3,1.7)", std::hypot(x, y)}, {"fmod(1.7,0.3)", std::fmod(y, x)}, {"fabs(-0.3)", x},
        {"floor(1.7)", 1},                  {"ceil(1.7)", 2},                  {"exp(0.3)", std::exp(x)},
        {"expl(0.3)", std::exp(x)},         {"expf(0.3)", (double)std::exp((float)x)},
        {"exp2(0.3)", std::exp2(x)},        {"exp2l(0.3)", (double)std::exp2((long double)x)},
        {"exp2f(0.3)", (double)std::exp2((float)x)},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], 29u);
    for (const Case &c : cases) {
        Outcome o = evaluate(c.text);
        EXPECT_EQ(o.isError, 0) << c.text;
        // Exact equality, so swapping a row to another precision or another formula shows up even
        // when the difference is tiny.
        EXPECT_EQ(o.result, c.expected) << c.text;
        EXPECT_TRUE(o.messages.empty()) << c.text << ":\n" << o.out;
    }
    // Descriptions are part of the table.
    EXPECT_STREQ(functionList[7].description, "raise x to the power of y, x^y");
    // Row 18 is hypot and row 28 is exp2f, the same positions that give them the types 118 and
    // 128.
    EXPECT_STREQ(functionList[18].description, "hypotenuse, sqrt(x^2 + y^2)");
    EXPECT_STREQ(functionList[28].description, "raise 2 to the power of x, 2^x");
}

TEST(ExprValues, DomainErrorsAndDivisionByZeroAreNotMessages)
{
    // Division follows floating-point rules: the result is infinity and isError stays 0, because a
    // mathematically undefined value is not treated as a failed calculation.
    Outcome o = evaluate("1/0");
    EXPECT_EQ(o.isError, 0);
    EXPECT_TRUE(std::isinf(o.result) && o.result > 0);
    EXPECT_TRUE(o.messages.empty()) << o.out;

    // Both calls give NaN, and the addition passes it on to the result.
    o = evaluate("sqrt(-1)+log(-1)");
    EXPECT_EQ(o.isError, 0);
    EXPECT_TRUE(std::isnan(o.result));
    EXPECT_TRUE(o.messages.empty()) << o.out;

    // The minus belongs to the number token -1, so the quotient is negative infinity.
    o = evaluate("-1/0");
    EXPECT_TRUE(std::isinf(o.result) && o.result < 0);
}

TEST(ExprValues, VariablesReadBoundMemoryAtEvaluation)
{
    double x = 2.0;
    struct Case {
        const char *text;
        double atTwo;
        double atEight;
    };
    // With x*x-x, x = 2 gives 4-2 = 2 and x = 8 gives 64-8 = 56. "-x" and "+x" show that the
    // variable is found without its sign.
    const Case cases[] = {{"x/4", 0.5, 2}, {"-x", -2, -8}, {"x", 2, 8}, {"+x", 2, 8}, {"x*x-x", 2, 56}, {"pow(x,2)", 4, 64}};
    for (const Case &c : cases) {
        // The second half of the loop leaves x at 8, so it has to be reset before the next case.
        x = 2.0;
        Outcome o = evaluate(c.text, {{"x", &x}});
        EXPECT_EQ(o.result, c.atTwo) << c.text;
        EXPECT_EQ(o.isError, 0) << c.text;
        EXPECT_TRUE(o.messages.empty()) << c.text << ":\n" << o.out;

        // Bound first, changed afterwards: the value at evaluation counts.
        captureStdout([&] {
            x = 2.0;
            // The order is the point of this block: x is 2 when it is bound and 8 when the
            // calculation runs. A value copied at binding time would give the result for 2.
            exprCalculation_t *calc = exprNewExpression(c.text);
            exprAddVariable(calc, "x", &x);
            x = 8.0;
            EXPECT_EQ(exprCalculateExpression(calc), c.atEight) << c.text;
            exprFreeExpression(calc);
        });
    }
}

TEST(ExprValues, FirstVariableOfANameWins)
{
    // exprNewExpression binds M_PI itself, so the caller's fakePi comes second and is ignored,
    // just like b. The result is 1*10 + pi; if the last binding won, it would be 5*10 + 0 = 50.
    double a = 1.0, b = 5.0, fakePi = 0.0;
    Outcome o = evaluate("v*10+M_PI", {{"v", &a}, {"v", &b}, {"M_PI", &fakePi}});
    EXPECT_DOUBLE_EQ(o.result, 10 + 3.141592653589793);
}

TEST(ExprValues, EvaluatingTwiceStartsOverWithCurrentValues)
{
    double x = 3.0;
    std::string out = captureStdout([&] {
        // The first calculation reduces the token list to its result, so a repeat has to tokenize
        // the text again. Otherwise the change of x to 4 could not turn 8 into (4+1)*2 = 10.
        exprCalculation_t *calc = exprNewExpression("(x+1)*2");
        exprAddVariable(calc, "x", &x);
        EXPECT_EQ(exprCalculateExpression(calc), 8.0);
        EXPECT_EQ(exprCalculateExpression(calc), 8.0);
        x = 4.0;
        EXPECT_EQ(exprCalculateExpression(calc), 10.0);
        EXPECT_EQ(calc->isError, 0);
        ASSERT_NE(calc->operatorHead, nullptr);
        // Head and tail are the same node, so no tokens from earlier rounds are left over.
        EXPECT_EQ(calc->operatorHead, calc->operatorTail);
        exprFreeExpression(calc);

        // A failed calculation fails the same way again.
        calc = exprNewExpression("pow(2)");
        exprCalculateExpression(calc);
        EXPECT_EQ(calc->isError, 1);
        exprCalculateExpression(calc);
        EXPECT_EQ(calc->isError, 1);
        exprFreeExpression(calc);
    });
    // Both messages appear once per failed calculation, and the three successful ones before them
    // add nothing.
    std::vector<std::string> expected = {"Error parsing function 'pow', not enough params given!",
                                         "Calculation failed due to a parse error!",
                                         "Error parsing function 'pow', not enough params given!",
                                         "Calculation failed due to a parse error!"};
    EXPECT_EQ(nonEmpty(messageLines(out)), expected);
}

TEST(ExprValues, ValueTextsOfComputedTokens)
{
    // Both are passed as variables, so the very large and very small values reach the calculation
    // without being written as number tokens.
    double big = 1e308, tiny = 1e-9;
    struct Case {
        const char *text;
        std::string expected;
    };
    // 1e308 prints as 309 digits, so 400 bytes leave room for the terminator. A computed value's
    // text may thus be far longer than the 31 characters allowed for a token in the input.
    char bigText[400];
    std::snprintf(bigText, sizeof bigText, "%.0f", 1e308);
    // Each text contains an operation, so the token text checked is one written for a result and
    // not the one read from the input. 1/3 is cut to six decimals, 10 keeps its zero because only
    // the fraction is trimmed, and -1e-9 rounds to zero but keeps its sign as "-0".
    const Case cases[] = {
        {"1+2", "3"},       {"5/2", "2.5"},     {"1.05*1", "1.05"},  {"1/3", "0.333333"}, {"-2*3", "-6"},
        {"0.1*100", "10"},  {"1/0", "inf"},     {"-1/0", "-inf"},    {"big*1", bigText},  {"-big*1", std::string("-") + bigText},
        {"tiny*1", "0"},    {"-tiny*1", "-0"},
    };
    for (const Case &c : cases) {
        captureStdout([&] {
            exprCalculation_t *calc = exprNewExpression(c.text);
            exprAddVariable(calc, "big", &big);
            exprAddVariable(calc, "tiny", &tiny);
            exprCalculateExpression(calc);
            ASSERT_NE(calc->operatorHead, nullptr);
            EXPECT_EQ(calc->operatorHead->type, 1) << c.text;
            EXPECT_EQ(std::string(calc->operatorHead->actual), c.expected) << c.text;
            exprFreeExpression(calc);
        });
    }
    EXPECT_EQ(std::strlen(bigText), 309u);
}

// The value text equals the standard "%f" text with the fraction's trailing zeros (and a bare
// point) removed, for every kind of double: ties, tiny, subnormal, huge, infinite, not-a-number.
TEST(ExprValues, ValueTextMatchesTheStandardFormatterEverywhere)
{
    // Expected text built with the standard formatter. The first snprintf call only measures the
    // length, since "%f" of a huge double needs over 300 characters, and the extra byte is for the
    // terminator.
    auto reference = [](double v) {
        std::vector<char> buffer(static_cast<size_t>(std::snprintf(nullptr, 0, "%f", v)) + 1);
        std::snprintf(buffer.data(), buffer.size(), "%f", v);
        std::string text(buffer.data());
        // Infinity and NaN have no point and stay untouched. 2.500000 becomes "2.5", and 3.000000
        // becomes "3." and then "3".
        if (text.find('.') != std::string::npos) {
            while (!text.empty() && text.back() == '0')
                text.pop_back();
            if (!text.empty() && text.back() == '.')
                text.pop_back();
        }
        return text;
    };
    // Hand-picked edges. 1/128 is exactly 0.0078125, halfway between two six-decimal texts, so it
    // shows how ties are rounded. Others lie close to 1e15, are subnormal, or are signed zeros,
    // infinities and NaNs.
    std::vector<double> values = {0.0, -0.0, 1.0 / 128, 3.0 / 128, -5.0 / 128, 0.0000005, 0.0000015, 0.0000025,
                                  2.5e-7, 4.76837158203125e-07, 1e15, 999999999999999.9, 1e15 - 0.125, -1e15,
                                  9.999999e14, 0.1, 0.7, 1.05, 2.675, 1e-320, 5e-324, 1e308, -1e308,
                                  std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, 123456.0000005};
    // The fixed seed keeps a failure repeatable.
    std::mt19937_64 rng(77u);
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = rng();
        double v;
        // Using random bits as a double reaches all exponents, including subnormals, infinities
        // and NaNs, which random arithmetic would hardly ever produce.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // An integer of up to a million in size divided by a power of two from 2^0 to 2^39. Such
        // fractions are exact in binary, so real rounding ties turn up often.
        values.push_back(std::ldexp(static_cast<double>(rng() % 2000001) - 1000000, -static_cast<int>(rng() % 40)));
        // Ordinary values with up to three decimals, between minus and plus one million.
        values.push_back((static_cast<double>(rng() % 2000000001) - 1000000000) / 1000.0);
    }
    // The single token of "1" serves as a scratch node. setOperator rewrites it for each value,
    // which also shows that a long text can be replaced by a short one and the other way round.
    exprCalculation_t *calc = exprNewExpression("1");
    ASSERT_EQ(parseExpression(calc), 1);
    exprOperator_t *op = calc->operatorHead;
    int mismatches = 0;
    for (double v : values) {
        setOperator(op, 1, v);
        std::string expected = reference(v);
        // The counter moves only on a mismatch, because && skips it otherwise. The first ten are
        // printed in detail, while the check after the loop sees the full count.
        if (expected != op->actual && mismatches++ < 10)
            ADD_FAILURE() << "value " << v << ": got '" << op->actual << "', expected '" << expected << "'";
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(op->type, 1);
    exprFreeExpression(calc);
}

// ---- Failures: exact messages ----

TEST(ExprFailures, MessagesAndOutcomes)
{
    struct Case {
        const char *text;
        // The value is checked even when the calculation fails, because a partial result is still
        // returned: "1+2)" gives 3 with isError 1.
        double result;
        // Independent of whether something was logged. An unknown variable counts as 0 and an
        // unclosed bracket is tolerated, so "y+1" and "(1+2" log a message but leave isError at 0.
        int isError;
        std::vector<std::string> messages;
    };
    // A missing operand is read as 0: "-(1)" starts with a minus operator, not a sign, and gives
    // 0-1 = -1 along with an error. In "1**2" the second * is taken as the operand, hence the
    // complaint about type 16; "1+(" does the same with type 10. "Sin(1)" fails because function
    // names are case-sensitive, so Sin is an ordinary variable name followed by a bracket.
    const Case cases[] = {
        {"y+1", 1, 0, {"getOperatorDoubleValue: could not find variable 'y'!"}},
        {"-y", 0, 0, {"getOperatorDoubleValue: could not find variable '-y'!"}},
        {"pow(2)", 0, 1, {"Error parsing function 'pow', not enough params given!", "Calculation failed due to a parse error!"}},
        {"sin(1,2)", 0, 1,
         {"Parse error! Function 'sin' has too many parameters. Function should have 1 parameters!",
          "Calculation failed due to a parse error!"}},
        {"sin", 0, 1,
         {"Parse error! Function 'sin' missing opening bracket from function start!", "Calculation failed due to a parse error!"}},
        {"sin(1 2)", 0, 1,
         {"Parse error! Function 'sin' requires closing bracket to end of the function!",
          "Calculation failed due to a parse error!"}},
        {"1+2)", 3, 1, {"Parse error! Excessive closing bracket in expression.", "Calculation failed due to a parse error!"}},
        {"(1+2", 3, 0, {"Parse error! Excessive open bracket in expression."}},
        {"2^3", 0, 1, {"2^3", " ", "^", "Could not parse '2^' in position 1", "Calculation failed due to a parse error!"}},
        {"x ^", 0, 1, {"x ^", " ", " ", "^", "Could not parse '^' in position 2", "Calculation failed due to a parse error!"}},
        {"", 0, 1, {"Calculation failed, the expression is empty!"}},
        {" \t\n", 0, 1, {"Calculation failed, the expression is empty!"}},
        {"()", 0, 1, {"Calculation failed due to a parse error!"}},
        {"-(1)", -1, 1, {"getOperatorDoubleValue: empty!", "Calculation failed due to a parse error!"}},
        {"5-", 5, 1, {"getOperatorDoubleValue: empty!", "Calculation failed due to a parse error!"}},
        {"*", 0, 1, {"getOperatorDoubleValue: empty!", "getOperatorDoubleValue: empty!", "Calculation failed due to a parse error!"}},
        {"/2", 0, 1, {"getOperatorDoubleValue: empty!", "Calculation failed due to a parse error!"}},
        {"sin(", 0, 1,
         {"Parse error! Excessive open bracket in expression.", "getOperatorDoubleValue: empty!",
          "Calculation failed due to a parse error!"}},
        {"pow(2,", 0, 1,
         {"Parse error! Excessive open bracket in expression.", "getOperatorDoubleValue: empty!",
          "Calculation failed due to a parse error!"}},
        {"1**2", 0, 1,
         {"Could not parse expression '1**'", "getOperatorDoubleValue: invalid operator type: 16!",
          "Calculation failed due to a parse error!"}},
        {"1+(", 1, 1,
         {"Parse error! Excessive open bracket in expression.", "Could not parse expression '1+('",
          "getOperatorDoubleValue: invalid operator type: 10!", "Calculation failed due to a parse error!"}},
        {"(1+)", 1, 1,
         {"Could not parse expression '1+)'", "getOperatorDoubleValue: invalid operator type: 11!",
          "Calculation failed due to a parse error!"}},
        {"sin*2", 0, 1,
         {"Parse error! Function 'sin' missing opening bracket from function start!",
          "Parse error! Function 'sin' missing opening bracket from function start!",
          "Calculation failed due to a parse error!"}},
        {"Sin(1)", 0, 1, {"Calculation failed due to a parse error!"}},
        {"2x", 2, 1, {"Calculation failed due to a parse error!"}},
        {")", 0, 1, {"Parse error! Excessive closing bracket in expression.", "Calculation failed due to a parse error!"}},
        {",", 0, 1, {"Calculation failed due to a parse error!"}},
    };
    for (const Case &c : cases) {
        Outcome o = evaluate(c.text);
        EXPECT_EQ(o.isError, c.isError) << "'" << c.text << "'";
        EXPECT_EQ(o.result, c.result) << "'" << c.text << "'";
        // The whole list is compared, so an extra, missing or reordered message fails the case.
        EXPECT_EQ(o.messages, c.messages) << "'" << c.text << "':\n" << o.out;
    }
}

TEST(ExprFailures, UnclosedNestedCallsStopAtADepthLimit)
{
    // 300 nested calls go far past the limit of 32, so the calculation must end with an error and
    // not keep recursing.
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "sin(";
    text += "1";
    Outcome o = evaluate(text);
    EXPECT_EQ(o.isError, 1);
    ASSERT_FALSE(o.messages.empty());
    EXPECT_EQ(o.messages.back(), "Calculation failed due to a parse error!");
    bool sawLimit = false;
    // Only the presence of the limit message is required. How many other messages come before the
    // final one is left open.
    for (const std::string &m : o.messages)
        sawLimit |= m == "Parse error! Function 'sin' is nested deeper than 32 calls!";
    EXPECT_TRUE(sawLimit);
}

TEST(ExprFailures, NullArgumentsAreReported)
{
    std::string out = captureStdout([] {
        // Has to stay the first call, because the header check below expects the first captured
        // line to come from exprFreeExpression.
        exprFreeExpression(nullptr);
        EXPECT_EQ(exprNewExpression(nullptr), nullptr);
        EXPECT_EQ(exprCalculateExpression(nullptr), 0.0);
        EXPECT_EQ(exprAddVariable(nullptr, "x", nullptr), nullptr);
        exprCalculation_t *calc = exprNewExpression("x");
        EXPECT_EQ(exprAddVariable(calc, "x", nullptr), nullptr);
        // &calc->result is simply a valid non-null pointer, so the null name is the one reason
        // left for refusal.
        EXPECT_EQ(exprAddVariable(calc, nullptr, &calc->result), nullptr);
        exprFreeExpression(calc);
    });
    std::vector<std::string> lines = splitLines(out);
    // Stops the test before the fixed indexes 0 to 2 are read from a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("[0:00.000] system/math/general/expr.cpp:exprFreeExpression():", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "exprFreeExpression: expression is null!");
    EXPECT_EQ(lines[2], "");
    std::vector<std::string> expected = {"exprFreeExpression: expression is null!",
                                         "exprNewExpression: expression is null!",
                                         "exprCalculateExpression: expression is null!",
                                         "exprAddVariable: expression is null!",
                                         "exprAddVariable: variable name or value pointer is null!",
                                         "exprAddVariable: variable name or value pointer is null!"};
    EXPECT_EQ(nonEmpty(messageLines(out)), expected);
}

// ---- Lifetime ----

TEST(ExprLifetime, NewExpressionBindsPiAndCopiesTexts)
{
    std::string text = "M_PI*r";
    exprCalculation_t *calc = exprNewExpression(text.c_str());
    ASSERT_NE(calc, nullptr);
    // A different address with equal text means the expression holds its own copy, so the caller
    // may change or drop the string afterwards.
    EXPECT_NE(calc->expression, text.c_str());
    EXPECT_STREQ(calc->expression, "M_PI*r");
    EXPECT_EQ(calc->operatorHead, nullptr);
    EXPECT_EQ(calc->operatorTail, nullptr);
    EXPECT_EQ(calc->isError, 0);
    EXPECT_EQ(calc->result, 0.0);
    ASSERT_NE(calc->variableHead, nullptr);
    EXPECT_EQ(calc->variableHead, calc->variableTail);
    // M_PI is bound before a caller can add anything, which puts it at the head of the variable
    // list.
    EXPECT_STREQ(calc->variableHead->name, "M_PI");
    EXPECT_EQ(*calc->variableHead->doublePointer, 3.141592653589793);

    double r = 2.0;
    char name[] = "r";
    exprVariable_t *v = exprAddVariable(calc, name, &r);
    // Changing the caller's buffer must not rename the variable. The name is copied, whereas the
    // value pointer is stored as given.
    name[0] = 'q';
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(calc->variableTail, v);
    // New variables are appended at the tail, so r comes after M_PI and is linked in both
    // directions.
    EXPECT_EQ(v->prev, calc->variableHead);
    EXPECT_EQ(calc->variableHead->next, v);
    EXPECT_STREQ(v->name, "r");
    EXPECT_EQ(v->valuePointer, static_cast<void *>(&r));
    EXPECT_DOUBLE_EQ(exprCalculateExpression(calc), 2 * 3.141592653589793);
    exprFreeExpression(calc);
}

TEST(ExprLifetime, TracesLogEachStep)
{
    // The trace flags are global and outlast this test, so each is set back to 0 right after use.
    // Left on, they would add lines to the exact message lists of other tests.
    isCalcTrace = 1;
    Outcome o = evaluate("2*3+sqrt(4)");
    isCalcTrace = 0;
    EXPECT_EQ(o.result, 8.0);
    // The order of the steps shows the order of reduction: 2*3 first, then the call sqrt(4), and
    // the sum 6+2 last. Tokens and function arguments are logged as separate notes, which is why
    // they take up lines of their own.
    std::vector<std::string> expected = {
        "user      expression = '2*3+sqrt(4)'",
        "user      expression = '2*3+sqrt(4)'",
        "tokenized expression = '", "2", "*", "3", "+", "sqrt", "(", "4", ")", "'",
        "MUL: 2*3=6.000000",
        "sqrt: ", "4", " = 2",
        "SUM: 6+2=8.000000",
        "unrolled expression = '", "8", "'",
        "2*3+sqrt(4) = 8.000000",
    };
    EXPECT_EQ(o.messages, expected) << o.out;

    isTokenTrace = 1;
    o = evaluate("1 + -x");
    isTokenTrace = 0;
    // The token trace logs each token's text by itself. x is unbound here, so the lookup message
    // follows, quoting the name with its sign.
    expected = {"1", "+", "-x", "getOperatorDoubleValue: could not find variable '-x'!"};
    EXPECT_EQ(o.messages, expected) << o.out;
}

// ---- Differential check against a reference evaluation ----

namespace {

// A text together with the value it must evaluate to, both built in the same step.
struct Generated {
    std::string text;
    double value;
};

// Builds random valid expressions in three levels: expression() joins terms with + and -, term()
// joins factors with * and /, and factor() makes a number, x, a bracket or a call. That gives the
// usual precedence without parsing anything. The double behind x is not owned and is read during
// generation, so it must hold the same value when the text is evaluated.
class ExpressionGenerator {
public:
    ExpressionGenerator(unsigned seed, double *x) : rng(seed), x(x) {}

    Generated expression(int depth)
    {
        Generated g = term(depth);
        int n = pick(3);
        // Adds zero to two more terms. The running value is updated from left to right, matching
        // the evaluator's grouping, because floating-point sums depend on the order.
        for (int i = 0; i < n; i++) {
            Generated t = term(depth);
            if (pick(2)) {
                g = {g.text + "+" + t.text, g.value + t.value};
            } else {
                g = {g.text + "-" + t.text, g.value - t.value};
            }
        }
        return g;
    }

private:
    std::mt19937 rng;
    double *x;

    // Gives 0 to n-1. n must be positive, since the remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // Divisors are not checked for zero, so infinities and NaNs can arise. They are legitimate
    // results that the comparison has to cope with.
    Generated term(int depth)
    {
        Generated g = factor(depth);
        int n = pick(3);
        for (int i = 0; i < n; i++) {
            Generated f = factor(depth);
            if (pick(2))
                g = {g.text + "*" + f.text, g.value * f.value};
            else
                g = {g.text + "/" + f.text, g.value / f.value};
        }
        return g;
    }

    Generated factor(int depth)
    {
        // At depth 0 only numbers and x can be chosen. Each nested kind passes on depth - 1, so
        // the recursion ends.
        int kind = depth <= 0 ? pick(2) : pick(6);
        bool negative = pick(4) == 0;
        const char *sign = negative ? "-" : "";
        switch (kind) {
        case 0: {
            int whole = pick(100);
            // About one number in four gets a fraction. It is written without padding, so 5 gives
            // ".5"; this does no harm because the value is taken from the finished text.
            int frac = pick(4) == 0 ? pick(100) : -1;
            std::string digits = std::to_string(whole) + (frac >= 0 ? "." + std::to_string(frac) : "");
            std::string text = sign + digits;
            // Converts the text with its sign, so the reference value is that of the single signed
            // token the tokenizer produces.
            return {text, std::strtod(text.c_str(), nullptr)};
        }
        case 1:
            return {std::string(sign) + "x", negative ? -*x : *x};
        case 2: {
            Generated inner = expression(depth - 1);
            // The drawn sign is left out, because a minus in front of a bracket is an error in
            // this evaluator, as the "-(1)" failure case shows.
            return {"(" + inner.text + ")", inner.value};
        }
        case 3: {
            Generated inner = expression(depth - 1);
            double v = std::sin(inner.value);
            return {std::string(sign) + "sin(" + inner.text + ")", negative ? -v : v};
        }
        case 4: {
            // Separate declarators run in order, so a takes its random numbers before b. As two
            // arguments of one call the order would not be fixed.
            Generated a = expression(depth - 1), b = expression(depth - 1);
            double v = std::pow(a.value, b.value);
            return {std::string(sign) + "pow(" + a.text + "," + b.text + ")", negative ? -v : v};
        }
        default: {
            Generated a = expression(depth - 1), b = expression(depth - 1);
            double v = std::hypot(a.value, b.value);
            // The spaces around the arguments put whitespace next to brackets and commas, which
            // the other kinds never do.
            return {std::string(sign) + "hypot( " + a.text + " , " + b.text + " )", negative ? -v : v};
        }
        }
    }
};

// Treats two NaNs as equal, which == does not. Zeros of different sign also count as equal.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(ExprDifferential, RandomWellFormedExpressionsMatchReference)
{
    double x = 1.5;
    ExpressionGenerator generator(12345u, &x);
    int checked = 0;
    for (int i = 0; i < 1500; i++) {
        Generated g = generator.expression(2);
        Outcome o = evaluate(g.text, {{"x", &x}});
        // ASSERT ends the run at the first bad expression and prints its text, which is enough to
        // reproduce it alone.
        ASSERT_EQ(o.isError, 0) << g.text << "\n" << o.out;
        ASSERT_TRUE(o.messages.empty()) << g.text << "\n" << o.out;
        // No tolerance: the evaluator has to perform the same double operations in the same order
        // as the generator.
        ASSERT_TRUE(sameDouble(o.result, g.value)) << g.text << ": got " << o.result << ", expected " << g.value;
        checked++;
    }
    EXPECT_EQ(checked, 1500);
}

// ---- Fuzz: random and mutated texts ----

TEST(ExprFuzz, RandomAndMutatedTextsAreSafe)
{
    // Valid tokens mixed with unknown names, characters the tokenizer refuses, bytes above 127 and
    // a very long name.
    static const char *pieces[] = {"0", "1", "2", "7", "42", ".", "3.5", "+", "-", "*", "/", "(", ")", ",", " ",
                                   "x", "y", "M_PI", "sin", "pow", "atan2", "sqrt", "fmod", "exp2l", "Sin", "_a1",
                                   "^", "#", "\t", "\xc3\xa9", "--", "((", "))", "1e5", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    const int pieceCount = sizeof pieces / sizeof pieces[0];
    static const char *seeds[] = {"((1+2)/3+4)/2", "sqrt(sin(M_PI/2))", "pow(x,2)/sin(2*M_PI/y)-x/2", "-sqrt(4)+5",
                                  "atan2(1,1)*hypot(3,4)", "fmod(7,3)+fabs(-2)", "2--3", "-x", "(1+2"};
    const int seedCount = sizeof seeds / sizeof seeds[0];
    std::mt19937 rng(20240601u);
    double x = 0.75, y = -3.0;
    int runs = 0;

    size_t written = 0;
    for (int i = 0; i < 4000; i++) {
        std::string text;
        // Even runs string random pieces together, and odd runs damage a seed text with one to
        // four edits, which stays closer to valid syntax.
        if (i % 2 == 0) {
            // Up to 23 pieces. Zero is possible, so the empty text is tried as well.
            int n = static_cast<int>(rng() % 24);
            for (int k = 0; k < n; k++)
                text += pieces[rng() % pieceCount];
        } else {
            text = seeds[rng() % seedCount];
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; e++) {
                // Can equal the text's length, which is a valid place to insert. Erasing and
                // overwriting need an existing character and therefore check at first.
                size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
                switch (rng() % 3) {
                case 0: text.insert(at, pieces[rng() % pieceCount]); break;
                case 1: if (at < text.size()) text.erase(at, 1 + rng() % 3); break;
                // The range 1 to 255 excludes the zero byte, which would end the text early when
                // it is passed as a C string.
                default: if (at < text.size()) text[at] = static_cast<char>(1 + rng() % 255); break;
                }
            }
        }
        // Tracing every 500th run covers the trace code too without flooding the output. Those run
        // numbers are even, so the traced texts are built from pieces.
        bool traced = i % 500 == 0;
        double first = 0, second = 0, tokenValue = 0;
        int firstError = -1, secondError = -1, tokenType = -1;
        bool oneToken = false;
        // Results are copied into outer variables because the expression is freed inside the
        // lambda, and the checks are made outside the capture.
        written += captureStdout([&] {
            isCalcTrace = traced;
            isTokenTrace = traced;
            exprCalculation_t *calc = exprNewExpression(text.c_str());
            exprAddVariable(calc, "x", &x);
            exprAddVariable(calc, "y", &y);
            first = exprCalculateExpression(calc);
            firstError = calc->isError;
            // Requires a head as well, since an empty list has equal null ends.
            oneToken = calc->operatorHead && calc->operatorHead == calc->operatorTail;
            if (calc->operatorHead) {
                tokenType = calc->operatorHead->type;
                tokenValue = calc->operatorHead->value;
            }
            // Calculating the same expression again must repeat both value and error state, even
            // after a failure left tokens behind.
            second = exprCalculateExpression(calc);
            secondError = calc->isError;
            exprFreeExpression(calc);
            isCalcTrace = 0;
            isTokenTrace = 0;
        }).size();
        ASSERT_TRUE(firstError == 0 || firstError == 1) << text;
        // A success leaves exactly one value (or lone variable) token holding the result.
        if (firstError == 0) {
            ASSERT_TRUE(oneToken) << text;
            // Type 2 is possible because a text that is just a variable needs no reduction. Its
            // token must still carry the value that was returned.
            ASSERT_TRUE(tokenType == 1 || tokenType == 2) << text;
            ASSERT_TRUE(sameDouble(tokenValue, first)) << text;
        }
        // NaN is a valid outcome for random texts, so a plain == would reject a correct repeat.
        ASSERT_TRUE(sameDouble(first, second)) << text;
        ASSERT_EQ(firstError, secondError) << text;
        runs++;
    }
    EXPECT_EQ(runs, 4000);
    // Fails if nothing was captured over all the runs, which would mean that logging or the
    // capture itself had stopped working.
    EXPECT_GT(written, 0u);
}
