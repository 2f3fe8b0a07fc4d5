#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Poly.h"

namespace {

struct Var {
  const char* name;
  double value;
};

// Analyses text in a fresh formula, sets the variables the way the skill data does and evaluates.
float Evaluate(const std::string& text, const std::vector<Var>& vars = {}, bool* analysed = nullptr) {
  CPoly poly;
  poly.SetStr(text);
  const bool ok = poly.Analyze();
  if (analysed) *analysed = ok;
  for (const Var& v : vars) poly.SetVar(v.name, v.value);
  return poly.Eval();
}

TEST(FormulaTest, Values) {
  struct Case {
    const char* text;
    std::vector<Var> vars;
    double expected;
  };
  const Case kCases[] = {
      // Precedence and associativity.
      {"2+3*4", {}, 14},
      {"(2+3)*4", {}, 20},
      {"2^3^2", {}, 64},
      {"2*3^2", {}, 18},
      {"10-4-3", {}, 3},
      {"100/10/5", {}, 2},
      {"10%4", {}, 2},
      {"7.5%2", {}, 1.5},
      {"  1 +\t2 ", {}, 3},
      // Signs: only at the start of an expression, over the whole first term.
      {"-2^2", {}, -4},
      {"-2*3+1", {}, -5},
      {"+5", {}, 5},
      {"2*(-3)", {}, -6},
      {"min(-1,2)", {}, -1},
      {"-a*b", {{"a", 2}, {"b", 5}}, -10},
      // Numbers.
      {"0.25*8", {}, 2},
      {"3.", {}, 3},
      {"2147483647", {}, 2147483647.0},
      // Constants and functions.
      {"pi", {}, 3.141592653589793},
      {"e", {}, 2.718281828459045},
      {"min(lv,20)+1", {{"lv", 25}}, 21},
      {"max(lv,20)", {{"lv", 25}}, 25},
      {"mod(10,4)", {}, 2},
      {"sqrt(16)+rt(9)", {}, 7},
      {"abs(-3.5)", {}, 3.5},
      {"floor(-2.5)", {}, -3},
      {"floor(2.7)", {}, 2},
      {"cos(0)+sin(0)", {}, 1},
      {"tan(pi/4)", {}, 1},
      {"cot(pi/4)", {}, 1},
      {"sec(0)", {}, 1},
      {"csc(pi/2)+cosec(pi/2)", {}, 2},
      {"ln(e^2)", {}, 2},
      {"log(2,8)", {}, 3},
      {"log10(1000)", {}, 3},
      {"(1+lv)*(sk/100)", {{"lv", 9}, {"sk", 50}}, 5},
      {"atk1+atk2", {{"atk1", 1}, {"atk2", 2}}, 3},
      // A missing last operand counts as 0.
      {"3+", {}, 3},
      {"3*", {}, 0},
      // Domain errors make the whole formula 0.
      {"5/0", {}, 0},
      {"1+5/(2-2)", {}, 0},
      {"mod(5,0)", {}, 0},
      {"5%0", {}, 0},
      {"sqrt(-1)", {}, 0},
      {"10+sqrt(-1)", {}, 0},
      {"ln(0)", {}, 0},
      {"ln(-1)", {}, 0},
      {"log10(0)", {}, 0},
      {"log(1,5)", {}, 0},
      {"log(0,5)", {}, 0},
      {"log(2,0)", {}, 0},
      {"csc(0)", {}, 0},
      {"cot(0)", {}, 0},
      // Unset variables are 0.
      {"lv*3+1", {}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    bool analysed = false;
    const float value = Evaluate(c.text, c.vars, &analysed);
    EXPECT_TRUE(analysed);
    EXPECT_FLOAT_EQ(value, static_cast<float>(c.expected));
  }
}

TEST(FormulaTest, SyntaxErrorsFailAndEvaluateToZero) {
  const char* const kCases[] = {
      "2*-3",                  // sign inside a term
      "2x",                    // number followed by a name
      "2 3",                   // two operands
      "(2+3",                  // missing )
      "2+3)",                  // stray )
      "2,3",                   // stray ,
      "min(1)",                // missing second argument
      "min(1,2,3)",            // one argument too many
      "sqrt 4",                // missing (
      "sqrt()",                // missing argument
      "3 $ 4",                 // unknown character
      "4 == 4",                // not an operator
      "a.b",                   // a dot outside a number
      "()",                    // empty parentheses
      "2147483648",            // integer part past 32 bits
      "99999999999999999999",  // far past
      "1+4294967296.5",
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(text);
    CPoly poly;
    EXPECT_FALSE(poly.Analyze(text));
    EXPECT_EQ(poly.Eval(), 0.0f);
    EXPECT_FALSE(poly.SetVar("pi", 1.0));
  }
}

// Text from data files may nest without end: the parser and the evaluation stack are bounded,
// and a formula past either bound fails to analyse instead of overflowing.
TEST(FormulaTest, DepthIsBounded) {
  auto rightNested = [](int operands) {  // 1+(1+(1+...)) needs one stack value per operand
    std::string text;
    for (int i = 1; i < operands; ++i) text += "1+(";
    text += "1";
    text += std::string(static_cast<size_t>(operands - 1), ')');
    return text;
  };
  auto parenthesised = [](int depth) {  // (((1))) needs one stack value
    return std::string(static_cast<size_t>(depth), '(') + "1" + std::string(static_cast<size_t>(depth), ')');
  };
  auto functions = [](int depth) {  // abs(abs(...(1)))
    std::string text;
    for (int i = 0; i < depth; ++i) text += "abs(";
    return text + "-7" + std::string(static_cast<size_t>(depth), ')');
  };
  auto deepStackShallowNesting = [] {  // a-b*c^d needs four values without any parentheses
    return std::string("9-2*2^3");
  };

  struct Case {
    std::string name;
    std::string text;
    bool ok;
    float value;
  };
  const Case kCases[] = {
      {"100 stacked operands", rightNested(CPoly::kMaxStack), true, 100.0f},
      {"101 stacked operands", rightNested(CPoly::kMaxStack + 1), false, 0.0f},
      {"100 parentheses", parenthesised(CPoly::kMaxNesting), true, 1.0f},
      {"101 parentheses", parenthesised(CPoly::kMaxNesting + 1), false, 0.0f},
      {"100000 parentheses", parenthesised(100000), false, 0.0f},
      {"100 nested calls", functions(CPoly::kMaxNesting), true, 7.0f},
      {"100000 nested calls", functions(100000), false, 0.0f},
      {"100000 open parentheses", std::string(100000, '('), false, 0.0f},
      {"precedence levels", deepStackShallowNesting(), true, -7.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CPoly poly;
    EXPECT_EQ(poly.Analyze(c.text.c_str()), c.ok);
    EXPECT_EQ(poly.Eval(), c.value);
  }

  // A long formula that stays shallow is fine at any length.
  std::string longSum = "0";
  for (int i = 0; i < 10000; ++i) longSum += "+1";
  CPoly poly;
  EXPECT_TRUE(poly.Analyze(longSum.c_str()));
  EXPECT_EQ(poly.Eval(), 10000.0f);
}

TEST(FormulaTest, VariablesAccumulateOverAnalyses) {
  CPoly poly;
  EXPECT_FALSE(poly.SetVar("lv", 1.0));  // no analysis yet
  EXPECT_EQ(poly.GetVarCount(), 0);

  ASSERT_TRUE(poly.Analyze("min(lv,20)+1"));
  ASSERT_EQ(poly.GetVarCount(), 1);
  EXPECT_EQ(poly.GetVarName(0), "lv");
  EXPECT_TRUE(poly.SetVar("lv", 25));
  EXPECT_FALSE(poly.SetVar("LV", 25));  // names are exact
  EXPECT_FALSE(poly.SetVar("unknown", 1));
  EXPECT_EQ(poly.Eval(), 21.0f);

  // A second formula on the same object: its new names join, the old ones stay.
  ASSERT_TRUE(poly.Analyze("k*lv+iq"));
  ASSERT_EQ(poly.GetVarCount(), 3);
  EXPECT_EQ(poly.GetVarName(0), "lv");
  EXPECT_EQ(poly.GetVarName(1), "k");
  EXPECT_EQ(poly.GetVarName(2), "iq");
  EXPECT_EQ(poly.GetVarName(3), "");
  EXPECT_EQ(poly.GetVarName(-1), "");
  poly.SetVar("k", 2);
  poly.SetVar("iq", 3);
  EXPECT_EQ(poly.Eval(), 53.0f);  // lv kept its value

  // A failed analysis blocks SetVar and Eval until the next good one.
  EXPECT_FALSE(
      poly.Analyze("lv+"
                   ")"));
  EXPECT_FALSE(poly.SetVar("lv", 1));
  EXPECT_EQ(poly.Eval(), 0.0f);
  ASSERT_TRUE(poly.Analyze("lv"));
  EXPECT_EQ(poly.Eval(), 25.0f);

  // Built-in constants are not formula variables.
  CPoly constants;
  ASSERT_TRUE(constants.Analyze("pi*e"));
  EXPECT_EQ(constants.GetVarCount(), 0);
}

TEST(FormulaTest, EmptyAndBlankText) {
  CPoly poly;
  EXPECT_TRUE(poly.Analyze(""));
  EXPECT_EQ(poly.Eval(), 0.0f);  // the error flag of a new object stays set

  ASSERT_TRUE(poly.Analyze("2+3"));
  EXPECT_TRUE(poly.Analyze(""));
  EXPECT_EQ(poly.Eval(), 0.0f);  // no stale value of the previous formula

  EXPECT_FALSE(poly.Analyze("   "));  // no code
  EXPECT_EQ(poly.Eval(), 0.0f);
}

TEST(FormulaTest, RandomModes) {
  struct Case {
    int mode;
    const char* text;
    double lowest;
    double highest;
    bool integral;
  };
  const Case kCases[] = {
      {1, "irandom(1,6)", 1, 1, true},   {2, "irandom(1,6)", 6, 6, true}, {1, "number(2.9,7.9)", 2, 2, true},
      {2, "irand(2.9,7.9)", 7, 7, true}, {0, "irandom(1,6)", 1, 6, true}, {0, "irand(10,12)", 10, 12, true},
      {0, "frandom(1,2)", 1, 2, false},  {1, "frand(1,2)", 1, 2, false},  {2, "frandom(-1,1)", -1, 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
    std::srand(20240611);
    CPoly poly;
    poly.SetRandom(c.mode);
    ASSERT_TRUE(poly.Analyze(c.text));
    std::set<float> seen;
    for (int i = 0; i < 2000; ++i) {
      const float v = poly.Eval();
      ASSERT_GE(v, c.lowest);
      ASSERT_LE(v, c.highest);
      if (c.integral) {
        ASSERT_EQ(v, std::trunc(v));
      }
      seen.insert(v);
    }
    if (c.integral) {
      // Every integer of the range comes up (each is equally likely).
      EXPECT_EQ(seen.size(), static_cast<size_t>(c.highest - c.lowest + 1));
    } else {
      EXPECT_GT(seen.size(), 1000u);
    }
  }

  // The same seed gives the same draws.
  CPoly poly;
  ASSERT_TRUE(poly.Analyze("irandom(1,1000)+frandom(0,1)"));
  std::srand(7);
  std::vector<float> first;
  for (int i = 0; i < 20; ++i) first.push_back(poly.Eval());
  std::srand(7);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(poly.Eval(), first[static_cast<size_t>(i)]);
}

TEST(FormulaTest, AbsurdRandomBoundsStayFinite) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    CPoly poly;
    poly.SetRandom(mode);
    ASSERT_TRUE(poly.Analyze("irandom(lo, hi) + irandom(0, 2^4000) + irandom(0, 0*2^4000)"));
    poly.SetVar("lo", -1e300);
    poly.SetVar("hi", 1e300);
    EXPECT_TRUE(std::isfinite(poly.Eval()));
  }
}

}  // namespace
