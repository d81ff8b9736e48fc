// Fuzz target: the expression evaluator. The first 24 bytes (when there are that many) give
// the values of three bound variables, x, y and time; the rest is the expression's text. The
// calculation is evaluated twice, since evaluating again starts over from the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/math/general/expr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double values[3] = {1.5, -2.0, 0.25};
    if (size >= sizeof values) {
        std::memcpy(values, data, sizeof values);
        data += sizeof values;
        size -= sizeof values;
    }
    std::string text(reinterpret_cast<const char *>(data), size);

    exprCalculation_t *calculation = exprNewExpression(text.c_str());
    if (!calculation)
        return 0;
    exprAddVariable(calculation, "x", &values[0]);
    exprAddVariable(calculation, "y", &values[1]);
    exprAddVariable(calculation, "time", &values[2]);
    double first = exprCalculateExpression(calculation);
    int firstError = calculation->isError;
    double second = exprCalculateExpression(calculation);
    // The same text over the same values: the same outcome, bit for bit (NaN included).
    if (calculation->isError != firstError || std::memcmp(&first, &second, sizeof first) != 0)
        std::abort();
    exprFreeExpression(calculation);
    return 0;
}
