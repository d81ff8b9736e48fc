// Expression evaluator benchmark: one-shot parse and evaluate (create, bind variables,
// calculate, free) against muparser doing the same one-shot work (construct, define
// variables, set the expression, evaluate), plus the parts of our own pipeline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "system/math/general/expr.h"

#ifdef HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

struct BenchExpression {
    const char *ours;
    const char *muparser;  // the same expression in muparser's syntax ("^" for pow)
};

// None of these logs anything, so the log's standard output writes stay out of the figures.
const BenchExpression expressions[] = {
    {"a+5", "a+5"},
    {"pow(a,2)/sin(2*M_PI/b)-a/2", "a^2/sin(2*M_PI/b)-a/2"},
    {"sqrt(a*a+b*b)", "sqrt(a*a+b*b)"},
    {"((a+1)*(b-2)+3)/(a*b)-sin(a)*cos(b)", "((a+1)*(b-2)+3)/(a*b)-sin(a)*cos(b)"},
};
const int expressionCount = sizeof expressions / sizeof expressions[0];

double a = 1.25;
double b = 3.5;

double oursOneShot(const char *text)
{
    exprCalculation_t *calc = exprNewExpression(text);
    exprAddVariable(calc, "a", &a);
    exprAddVariable(calc, "b", &b);
    double value = exprCalculateExpression(calc);
    exprFreeExpression(calc);
    return value;
}

void BM_Ours_OneShot(benchmark::State &state)
{
    const char *text = expressions[state.range(0)].ours;
    for (auto _ : state)
        benchmark::DoNotOptimize(oursOneShot(text));
    state.SetLabel(text);
}
BENCHMARK(BM_Ours_OneShot)->DenseRange(0, expressionCount - 1);

// The same one-shot work without the evaluation: create, bind, tokenize, free.
void BM_Ours_TokenizeOnly(benchmark::State &state)
{
    const char *text = expressions[state.range(0)].ours;
    for (auto _ : state) {
        exprCalculation_t *calc = exprNewExpression(text);
        exprAddVariable(calc, "a", &a);
        exprAddVariable(calc, "b", &b);
        benchmark::DoNotOptimize(parseExpression(calc));
        exprFreeExpression(calc);
    }
    state.SetLabel(text);
}
BENCHMARK(BM_Ours_TokenizeOnly)->DenseRange(0, expressionCount - 1);

#ifdef HAVE_MUPARSER
double muparserOneShot(const char *text)
{
    mu::Parser parser;
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineConst("M_PI", 3.141592653589793);
    parser.SetExpr(text);
    return parser.Eval();
}

void BM_MuParser_OneShot(benchmark::State &state)
{
    const char *text = expressions[state.range(0)].muparser;
    for (auto _ : state)
        benchmark::DoNotOptimize(muparserOneShot(text));
    state.SetLabel(text);
}
BENCHMARK(BM_MuParser_OneShot)->DenseRange(0, expressionCount - 1);
#endif

// Both sides must compute the same values, or the comparison means nothing.
bool checkAgreement()
{
    bool agree = true;
    for (int i = 0; i < expressionCount; i++) {
        double ours = oursOneShot(expressions[i].ours);
#ifdef HAVE_MUPARSER
        double theirs = muparserOneShot(expressions[i].muparser);
        if (std::fabs(ours - theirs) > 1e-12 * (1 + std::fabs(theirs))) {
            std::fprintf(stderr, "mismatch on %s: %.17g vs %.17g\n", expressions[i].ours, ours, theirs);
            agree = false;
        }
#else
        (void)ours;
#endif
    }
    return agree;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!checkAgreement())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
