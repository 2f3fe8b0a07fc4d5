#pragma once

// Arithmetic formulas of the skill data: parsed once into postfix code over a symbol table,
// evaluated in double precision on a small stack machine.
//
// Syntax: numbers (digits, optional fraction), names (a letter, then letters or digits), the
// operators + - * / % ^ (power binds tightest, left to right; a sign only at the start of an
// expression), parentheses and the built-in functions entered by the constructor. Names that are
// not built in become variables of value 0 until SetVar.

#include <memory>
#include <string>
#include <vector>

class CSymTable {
 public:
  CSymTable(int aTok, const std::string& aStr) : token(aTok), strlex(aStr) {}
  virtual ~CSymTable() = default;

  double dVal = 0.0;
  int token;
  std::string strlex;
};

class CPoly {
 public:
  // Deepest evaluation stack a formula may need; deeper formulas fail to analyse.
  static constexpr int kMaxStack = 100;
  // Deepest nesting of parentheses and function calls the parser follows.
  static constexpr int kMaxNesting = 100;

  CPoly();
  virtual ~CPoly();

  void SetStr(const std::string& str) { strData = str; }
  const std::string& GetStr() const { return strData; }
  // Parses the stored text (replaced by str when given). True when code was produced without
  // an error; an empty text is accepted as it stands.
  bool Analyze(const char* str = nullptr);

  bool SetVar(const std::string& strName, double dVar);
  int GetVarCount() const { return STSize - MaxRead; }
  std::string GetVarName(int index) const;

  // 0 random, 1 the random integer functions give their lower bound, 2 their upper bound.
  void SetRandom(int iRandomType) { m_iRandomType = iRandomType; }

  // The formula's value; 0 after a failed analysis or on a domain error (division by zero,
  // logarithm or square root out of range, ...).
  float Eval();

 private:
  void Init();
  int Insert(const std::string& s, int tok);
  int Search(const std::string& s) const;

  void Lex();
  void Match(int tok);
  void Expect(int tok);
  void Expr();
  void Term();
  void Power();
  void Factor();
  void Emit(int code);
  void EmitNumber(double value);
  void Error();
  int StackNeed() const;

  int iToken;      // integer part of a number, or a symbol's index
  double dNumber;  // value of a number
  int lookahead;
  int ErrorPos;
  bool bError;
  int uPosition;  // scanning position in strData

  std::vector<int> tokenBase;   // postfix code
  std::vector<double> numBase;  // number constants of the code
  std::vector<std::unique_ptr<CSymTable>> lSymbol;
  std::vector<int> SymbolIndex;  // symbol indices ordered by name
  int STSize;
  int MaxRead;  // number of built-in symbols
  std::string strData;
  int m_iRandomType;

  int m_iNesting;  // current parser nesting
};
