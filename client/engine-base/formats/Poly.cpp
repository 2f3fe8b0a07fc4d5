/*
 * Compiles a formula to postfix code by recursive descent and runs that code on a fixed-size
 * stack. Analyze primes lookahead with Lex and calls Expr, which goes down through Term and Power
 * to Factor; operands are emitted before their operator. The code refers to constants and symbols
 * by index, so SetVar changes a variable without a new parse. SetVar fails and Eval gives 0 until
 * Analyze has parsed a text, because bError starts out true. Variables stay in the symbol table
 * when another formula is analysed.
 */
#include "Poly.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Tokens: single characters stand for themselves (0-255); the rest lie above.
enum : int {
  TK_END = 256,
  TK_NUM,  // code: TK_NUM, constant index
  TK_VAR,  // code: TK_VAR, symbol index
  TK_MIN,
  TK_MAX,
  TK_IRAND,
  TK_FRAND,
  TK_SQRT,
  TK_COS,
  TK_SIN,
  TK_TAN,
  TK_COT,
  TK_CSC,
  TK_SEC,
  TK_LOG,
  TK_LN,
  TK_LOG10,
  TK_ABS,
  TK_MOD,
  TK_FLOOR,
};

// value matters only for TK_VAR entries (pi and e); for functions the token alone selects the work
// done in Eval.
struct SBuiltin {
  const char* name;
  int token;
  double value;
};

// Names are matched case-sensitively and several may share one token. A new function also needs a
// place in IsOneArgFunction or IsTwoArgFunction and a case in Eval.
constexpr SBuiltin kBuiltins[] = {
    {"min", TK_MIN, 0.0},
    {"max", TK_MAX, 0.0},
    {"number", TK_IRAND, 0.0},
    {"irandom", TK_IRAND, 0.0},
    {"irand", TK_IRAND, 0.0},
    {"frandom", TK_FRAND, 0.0},
    {"frand", TK_FRAND, 0.0},
    {"rt", TK_SQRT, 0.0},
    {"sqrt", TK_SQRT, 0.0},
    {"cos", TK_COS, 0.0},
    {"sin", TK_SIN, 0.0},
    {"tan", TK_TAN, 0.0},
    {"cot", TK_COT, 0.0},
    {"csc", TK_CSC, 0.0},
    {"cosec", TK_CSC, 0.0},
    {"sec", TK_SEC, 0.0},
    {"pi", TK_VAR, 3.141592653589793},
    {"e", TK_VAR, 2.718281828459045},
    {"log", TK_LOG, 0.0},
    {"ln", TK_LN, 0.0},
    {"log10", TK_LOG10, 0.0},
    {"abs", TK_ABS, 0.0},
    {"mod", TK_MOD, 0.0},
    {"floor", TK_FLOOR, 0.0},
};

// Factor, StackNeed and Eval all take a function's argument count from here. A code that is
// neither an operand nor listed here is evaluated as taking two values.
bool IsOneArgFunction(int tok) {
  switch (tok) {
    case TK_SQRT:
    case TK_COS:
    case TK_SIN:
    case TK_TAN:
    case TK_CSC:
    case TK_SEC:
    case TK_COT:
    case TK_LN:
    case TK_LOG10:
    case TK_ABS:
    case TK_FLOOR:
      return true;
    default:
      return false;
  }
}

bool IsTwoArgFunction(int tok) {
  switch (tok) {
    case TK_LOG:
    case TK_MIN:
    case TK_MAX:
    case TK_IRAND:
    case TK_FRAND:
    case TK_MOD:
      return true;
    default:
      return false;
  }
}

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Truncation that saturates instead of overflowing on absurd bounds.
int ToInt(double x) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// Uniform in [0, 1).
double UnitRandom() {
  // The 1.0 is added in double: RAND_MAX + 1 could overflow an int, and without it the result
  // could reach 1.
  return static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0);
}

}  // namespace

CPoly::CPoly()
    : iToken(0),
      dNumber(0.0),
      lookahead(TK_END),
      ErrorPos(0),
      bError(true),
      uPosition(0),
      STSize(0),
      MaxRead(0),
      m_iRandomType(0),
      m_iNesting(0) {
  lSymbol.reserve(50);
  Init();
}

CPoly::~CPoly() = default;

void CPoly::Init() {
  for (const SBuiltin& b : kBuiltins) {
    const int index = Insert(b.name, b.token);
    lSymbol[index]->dVal = b.value;
  }
  // Marks the end of the built-in symbols: whatever Lex inserts from here on counts as a formula
  // variable.
  MaxRead = STSize;
}

// Binary search by name over SymbolIndex; the result is a position in lSymbol, or -1.
int CPoly::Search(const std::string& s) const {
  auto it =
      std::lower_bound(SymbolIndex.begin(), SymbolIndex.end(), s,
                       [this](int index, const std::string& key) { return lSymbol[index]->strlex < key; });
  if (it == SymbolIndex.end() || lSymbol[*it]->strlex != s) return -1;
  return *it;
}

// Appends to lSymbol and shifts only SymbolIndex, so symbol indices already stored in tokenBase
// stay valid. Duplicates are not checked here; Lex calls Search first.
int CPoly::Insert(const std::string& s, int tok) {
  const int index = STSize;
  lSymbol.push_back(std::make_unique<CSymTable>(tok, s));
  auto it = std::lower_bound(SymbolIndex.begin(), SymbolIndex.end(), s,
                             [this](int i, const std::string& key) { return lSymbol[i]->strlex < key; });
  SymbolIndex.insert(it, index);
  ++STSize;
  return index;
}

bool CPoly::Analyze(const char* str) {
  if (str) strData = str;
  tokenBase.clear();
  numBase.clear();
  // bError keeps its earlier value here; Eval gives 0 either way because there is no code to run.
  if (strData.empty()) return true;

  bError = false;
  uPosition = 0;
  m_iNesting = 0;
  Lex();
  Expr();
  // Expr also stops at ')' and ',', which are wrong outside parentheses, as in "1)".
  if (lookahead != TK_END) Error();
  if (!bError && StackNeed() > kMaxStack) Error();
  // A text of blanks alone raises no error but emits no code, hence the separate test.
  return !tokenBase.empty() && !bError;
}

// Only records the fault; the parser runs on and unwinds normally. ErrorPos ends up at the last
// error, and the position is already past the lookahead token.
void CPoly::Error() {
  bError = true;
  ErrorPos = uPosition;
}

void CPoly::Lex() {
  const int size = static_cast<int>(strData.size());
  while (uPosition < size && (strData[uPosition] == ' ' || strData[uPosition] == '\t')) ++uPosition;
  if (uPosition >= size) {
    lookahead = TK_END;
    return;
  }

  const int c = static_cast<unsigned char>(strData[uPosition]);
  if (IsDigit(c)) {
    int64_t integer = 0;
    bool overflow = false;
    while (uPosition < size && IsDigit(static_cast<unsigned char>(strData[uPosition]))) {
      integer = integer * 10 + (strData[uPosition] - '0');
      // Clamped at each digit, so the 64-bit product cannot overflow however long the number is.
      // 2147483647 passes, 2147483648 is an error.
      if (integer > INT_MAX) {
        overflow = true;
        integer = INT_MAX;
      }
      ++uPosition;
    }
    double value = static_cast<double>(integer);
    // Fraction digits are added with falling weights: 1.25 is 1 + 2 * 0.1 + 5 * 0.01. "2." is
    // accepted as 2, but ".5" is not a number, since a number must start with a digit.
    if (uPosition < size && strData[uPosition] == '.') {
      ++uPosition;
      double weight = 0.1;
      while (uPosition < size && IsDigit(static_cast<unsigned char>(strData[uPosition]))) {
        value += (strData[uPosition] - '0') * weight;
        weight *= 0.1;
        ++uPosition;
      }
    }
    if (overflow) Error();
    iToken = static_cast<int>(integer);
    dNumber = value;
    lookahead = TK_NUM;
    return;
  }

  if (IsLetter(c)) {
    // Digits after the first letter make "log10" reachable; a name followed by a number was a
    // syntax error before, so no formula that parsed changes meaning.
    const int start = uPosition;
    while (uPosition < size && (IsLetter(static_cast<unsigned char>(strData[uPosition])) ||
                                IsDigit(static_cast<unsigned char>(strData[uPosition])))) {
      ++uPosition;
    }
    const std::string name = strData.substr(start, uPosition - start);
    int index = Search(name);
    // An unknown name becomes a variable of value 0 at once, even if the formula later fails to
    // parse.
    if (index < 0) index = Insert(name, TK_VAR);
    iToken = index;
    lookahead = lSymbol[index]->token;
    return;
  }

  // Any other byte is its own token. c was read as unsigned, so it stays within 0-255 and cannot
  // collide with the TK_ values.
  ++uPosition;
  lookahead = c;
}

// On a mismatch the token is not consumed, so the callers see it again and return.
void CPoly::Match(int tok) {
  if (lookahead == tok) {
    Lex();
  } else {
    Error();
  }
}

void CPoly::Emit(int code) {
  tokenBase.push_back(code);
}

// Writes two entries, the code and the constant's index. Walkers of tokenBase must skip the second
// one, since an index may equal an operator's code: 42 is also '*'.
void CPoly::EmitNumber(double value) {
  tokenBase.push_back(TK_NUM);
  tokenBase.push_back(static_cast<int>(numBase.size()));
  numBase.push_back(value);
}

void CPoly::Expr() {
  if (lookahead == '+' || lookahead == '-') {
    // A leading sign applies to the whole first term: -a*b is 0 - (a*b).
    const int op = lookahead;
    Lex();
    EmitNumber(0.0);
    Term();
    Emit(op);
  } else {
    Term();
  }
  while (lookahead == '+' || lookahead == '-') {
    const int op = lookahead;
    Lex();
    Term();
    // Emitted inside the loop, so equal operators group from the left: 1-2-3 becomes 1 2 - 3 - and
    // gives -4.
    Emit(op);
  }
  // Two operands in a row, such as "2 3", end up here as an error.
  if (lookahead != TK_END && lookahead != ')' && lookahead != ',') Error();
}

void CPoly::Term() {
  Power();
  while (lookahead == '*' || lookahead == '/' || lookahead == '%') {
    // '%' and mod(a,b) share one code.
    const int op = lookahead == '%' ? TK_MOD : lookahead;
    Lex();
    Power();
    Emit(op);
  }
}

void CPoly::Power() {
  Factor();
  while (lookahead == '^') {
    Lex();
    Factor();
    // Groups from the left as well: 2^3^2 is (2^3)^2 = 64.
    Emit('^');
  }
}

void CPoly::Factor() {
  const int tok = lookahead;
  if (tok == TK_NUM) {
    EmitNumber(dNumber);
    Lex();
    return;
  }
  if (tok == TK_VAR) {
    Emit(TK_VAR);
    // iToken must be emitted before the next Lex, which may overwrite it.
    Emit(iToken);
    Lex();
    return;
  }
  if (tok == TK_END) return;  // a missing last operand counts as 0
  if (tok != '(' && !IsOneArgFunction(tok) && !IsTwoArgFunction(tok)) {
    Error();
    return;
  }

  // Nesting is bounded so that text from data files cannot exhaust the thread's stack.
  if (m_iNesting >= kMaxNesting) {
    Error();
    return;
  }
  ++m_iNesting;
  Lex();
  if (tok == '(') {
    Expr();
    Match(')');
  } else {
    Match('(');
    Expr();
    if (IsTwoArgFunction(tok)) {
      Match(',');
      Expr();
    }
    Match(')');
    // The function's code follows its arguments: max(1,2) becomes 1 2 TK_MAX.
    Emit(tok);
  }
  --m_iNesting;
}

// Replays the stack movements of Eval without values, including its rule that a pop from an empty
// stack succeeds. For 1+2*3 the depth runs 1, 2, 3, 2, 1, so the need is 3.
int CPoly::StackNeed() const {
  int depth = 0;
  int deepest = 0;
  const size_t n = tokenBase.size();
  for (size_t i = 0; i < n; ++i) {
    const int code = tokenBase[i];
    if (code == TK_NUM || code == TK_VAR) {
      // Skips the operand index, which is not a code.
      ++i;
      ++depth;
    } else if (IsOneArgFunction(code)) {
      depth = std::max(depth - 1, 0) + 1;
    } else {
      depth = std::max(depth - 2, 0) + 1;
    }
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

// Fails for a name no analysed formula has used, so it has to follow Analyze. Built-in constants
// are found too.
bool CPoly::SetVar(const std::string& strName, double dVar) {
  if (bError) return false;
  const int index = Search(strName);
  if (index < 0) return false;
  lSymbol[index]->dVal = dVar;
  return true;
}

// Index 0 is the first variable after the built-in symbols; variables keep the order in which they
// were first met.
std::string CPoly::GetVarName(int index) const {
  if (index < 0 || index >= GetVarCount()) return std::string();
  return lSymbol[MaxRead + index]->strlex;
}

float CPoly::Eval() {
  if (bError) return 0.0f;

  double stack[kMaxStack];
  int sp = 0;
  // Values below the bottom of the stack read as 0 (a formula may end with an operator).
  auto pop = [&]() { return sp > 0 ? stack[--sp] : 0.0; };

  const size_t n = tokenBase.size();
  for (size_t i = 0; i < n; ++i) {
    const int code = tokenBase[i];
    double result = 0.0;
    if (code == TK_NUM || code == TK_VAR) {
      const int operand = tokenBase[++i];
      result = code == TK_NUM ? numBase[operand] : lSymbol[operand]->dVal;
    } else if (IsOneArgFunction(code)) {
      const double x = pop();
      switch (code) {
        case TK_SQRT:
          // A domain error ends the whole formula, not just this term: 1+sqrt(0-1) gives 0, not 1.
          if (x < 0.0) return 0.0f;
          result = std::sqrt(x);
          break;
        case TK_COS:
          result = std::cos(x);
          break;
        case TK_SIN:
          result = std::sin(x);
          break;
        case TK_TAN:
          if (std::cos(x) == 0.0) return 0.0f;
          result = std::tan(x);
          break;
        case TK_CSC:
          if (std::sin(x) == 0.0) return 0.0f;
          result = 1.0 / std::sin(x);
          break;
        case TK_SEC:
          if (std::cos(x) == 0.0) return 0.0f;
          result = 1.0 / std::cos(x);
          break;
        case TK_COT:
          if (std::sin(x) == 0.0) return 0.0f;
          result = std::cos(x) / std::sin(x);
          break;
        case TK_LN:
          if (x <= 0.0) return 0.0f;
          result = std::log(x);
          break;
        case TK_LOG10:
          if (x <= 0.0) return 0.0f;
          result = std::log10(x);
          break;
        case TK_ABS:
          result = std::fabs(x);
          break;
        case TK_FLOOR:
          result = std::floor(x);
          break;
      }
    } else {
      // The right operand was pushed last, so it comes off first.
      const double b = pop();
      const double a = pop();
      switch (code) {
        case '+':
          result = a + b;
          break;
        case '-':
          result = a - b;
          break;
        case '*':
          result = a * b;
          break;
        case '/':
          if (b == 0.0) return 0.0f;
          result = a / b;
          break;
        case '^':
          result = std::pow(a, b);
          break;
        case TK_MIN:
          result = std::min(a, b);
          break;
        case TK_MAX:
          result = std::max(a, b);
          break;
        case TK_MOD:
          if (b == 0.0) return 0.0f;
          result = std::fmod(a, b);
          break;
        case TK_LOG:
          // The first argument is the base: log(2,8) is 3. Base 1 would divide by zero.
          if (b <= 0.0 || a <= 0.0 || a == 1.0) return 0.0f;
          result = std::log(b) / std::log(a);
          break;
        case TK_IRAND:
          if (m_iRandomType == 1) {
            result = ToInt(a);
          } else if (m_iRandomType == 2) {
            result = ToInt(b);
          } else {
            // Both bounds are included: for irand(1,6) the span is ToInt(5.5) + 1 = 6, and
            // truncating 1 + [0, 6) gives 1 to 6.
            const double span = static_cast<double>(ToInt(b - a + 0.5)) + 1.0;
            result = std::trunc(static_cast<double>(ToInt(a + 0.5)) + UnitRandom() * span);
          }
          break;
        case TK_FRAND:
          // The fixed modes of SetRandom do not apply here; this value is random in each mode.
          result = a + UnitRandom() * (b - a);
          break;
      }
    }
    // Analyze rejects formulas deeper than the stack; this guards a stale or foreign code.
    if (sp >= kMaxStack) return 0.0f;
    stack[sp++] = result;
  }
  return sp > 0 ? static_cast<float>(stack[sp - 1]) : 0.0f;
}
