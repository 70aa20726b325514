// Tokens of the typed scripting language. The order of the rules fixes the
// token type numbers, which the language service and the lexer base rely on.
lexer grammar ZorbelLexer;

options { superClass = ZorbelBaseLexer; }

@lexer::header {
#include <stack>
#include "zorbel/ZorbelBaseLexer.h"
}

@lexer::members {
  // Interpolated strings: how many are open, whether each is verbatim, and
  // the braces open inside each "${" expression (the "${" counting one).
  int32_t interpolationDepth = 0;
  std::stack<bool> verbatimStack;
  std::stack<int32_t> braceDepths;
  bool verbatim = false;

  // A "|" inside an interpolation opens the format text when the first of
  // "}", "|" and ")" after it is a "}". The look-ahead stops at the end of
  // the input; an interpolation left open there is a lexical error.
  void FormatSwitch() {
    if (interpolationDepth <= 0) return;
    for (ssize_t i = 1;; ++i) {
      const size_t c = _input->LA(i);
      if (c == antlr4::IntStream::EOF) {
        getErrorListenerDispatch().syntaxError(this, nullptr, tokenStartLine, tokenStartCharPositionInLine,
                                               "unterminated interpolation at: '|'", nullptr);
        return;
      }
      if (c == '}') {
        setMode(INTERPOLATION_FORMAT);
        return;
      }
      if (c == '|' || c == ')') return;
    }
  }

  void OpenString(bool isVerbatim) {
    ++interpolationDepth;
    verbatimStack.push(isVerbatim);
    verbatim = isVerbatim;
  }

  void CloseString() {
    if (interpolationDepth > 0) --interpolationDepth;
    if (!verbatimStack.empty()) verbatimStack.pop();
    verbatim = !verbatimStack.empty() && verbatimStack.top();
  }

  void BlockOpen() {
    if (interpolationDepth > 0 && !braceDepths.empty()) ++braceDepths.top();
  }

  void BlockClose() {
    if (interpolationDepth > 0 && !braceDepths.empty()) {
      if (--braceDepths.top() == 0) {
        braceDepths.pop();
        setChannel(HIDDEN);
        if (!modeStack.empty()) popMode();
      }
    }
  }

  void FormatClose() {
    if (!braceDepths.empty()) braceDepths.pop();
  }
}

// A regular-expression literal: "/", a body without line ends in which "/"
// stands only escaped or inside a character class, "/" and an optional flag.
// The body is scanned by the lexer base (RegexAhead), which remembers what it
// found, so that lines full of "/" and "[" take linear time; the runtime
// matches only the first two characters, so that "/=" does not win a tie.
REGEX : '/' ~[\n\r*/\u2028\u2029] {IsRegexPossible() && RegexAhead()}? {SkipRegex();} ;

T0 : '^' ;
T1 : '~' ;
T2 : '%' ;
T3 : ';' ;
T4 : '&' ;
T5 : '|' { FormatSwitch(); } ;
TAM : '%=' ;
TASL : '<<=' ;
TASR : '>>=' ;
TABA : '&=' ;
TABO : '|=' ;
TAP : '^=' ;
T7 : '<<' ;
T11 : '||' ;
T12 : '&&' ;
T13 : '??' ;
T14 : '?' ;
TQIndex : '?.' ;
T15 : '!=' ;
T16 : '==' ;
T17 : '=>' ;
T18 : '<=' ;
T19 : '>=' ;
T20 : '<' ;
T21 : '>' ;
T22 : '/' ;
T23 : '-' ;
T24 : '--' ;
T25 : '+' ;
T26 : '++' ;
T27 : '*' ;
T28 : '!' ;
T29 : '#' ;
T30 : '+=' ;
T31 : '-=' ;
T32 : '/=' ;
T33 : '*=' ;
T34 : '=' ;
T35 : ':' ;
T36 : ',' ;
T37 : '.' ;
T38 : '[' ;
T39 : ']' ;
T40 : 'try' ;
T41 : 'catch' ;
T42 : 'is' ;
TAS : 'as' ;
T43 : 'break' ;
TCONT : 'continue' ;
T44 : 'while' ;
T45 : 'repeat' ;
T46 : 'until' ;
T47 : 'if' ;
T48 : 'else' ;
T50 : 'for' ;
T51 : 'function' ;
T52 : 'null' ;
T53 : 'false' ;
T54 : 'true' ;
T55 : 'in' ;
T56 : 'return' ;
TENUM : 'enum' ;
TCLASS : 'class' ;
TSTRUCT : 'struct' ;
TINTERFACE : 'interface' ;
TOVERRIDE : 'override' ;
TUNOWNED : 'unowned' ;
TWEAK : 'weak' ;
TVIRTUAL : 'virtual' ;
TEXT : 'extension' ;
TOUTLET : 'outlet' ;
TDO : 'do' ;
TVAR : 'var' ;
TRANGE : '...' ;
TRANGEL : '..<' ;
TRANGER : '..>' ;
TNEW : 'new' ;
TSWITCH : 'switch' ;
TCASE : 'case' ;
TDEFAULT : 'default' ;
TGET : 'get' ;
TSET : 'set' ;
TREF : 'ref' ;
TSTATIC : 'static' ;
TARR : '[]' ;
TYIELD : 'yield' ;
TSEALED : 'sealed' ;
EXP_OPEN : '(' ;
BLOCK_OPEN : '{' { BlockOpen(); } ;
EXP_CLOSE : ')' ;
BLOCK_CLOSE : '}' { BlockClose(); } ;

NAME : [A-Za-z_] [0-9A-Za-z_]* ;
INT : Digit+ [Ll]? ;
HEX : '0' [Xx] HexDigit+ [Ll]? ;
FLOAT
    : Digit+ '.' Digit+ ExponentPart? 'd'?
    | Digit+ ExponentPart 'd'?
    ;
HEX_FLOAT
    : '0' [Xx] HexDigit+ '.' HexDigit* HexExponentPart 'd'?
    | '0' [Xx] '.' HexDigit+ HexExponentPart 'd'?
    | '0' [Xx] HexDigit+ HexExponentPart 'd'?
    ;

fragment ExponentPart : [Ee] [+-]? Digit+ ;
fragment HexExponentPart : [Pp] [+-]? Digit+ ;
fragment EscapeSequence
    : '\\' [\u0022'\\abfnrtvz]
    | '\\' '\r'? '\n'
    | DecimalEscape
    | HexEscape
    | UtfEscape
    ;
fragment DecimalEscape
    : '\\' Digit
    | '\\' Digit Digit
    | '\\' [0-2] Digit Digit
    ;
fragment HexEscape : '\\' 'x' HexDigit HexDigit ;
fragment UtfEscape : '\\' 'u' '{' HexDigit+ '}' ;
fragment Digit : [0-9] ;
fragment HexDigit : [0-9A-Fa-f] ;
WS : [\t\n\f\r ]+ -> channel(HIDDEN) ;
SHEBANG : '#!' ~[\n\r]* -> channel(HIDDEN) ;
// The rest of a block comment, up to its first "*/", is taken by the action;
// "/*" without one is no comment.
COMMENT : '/*' {CommentCloses()}? {SkipComment();} -> channel(HIDDEN) ;
LINE_COMMENT : '//' ~[\n\r]* -> channel(HIDDEN) ;

INTERPOLATED_REGULAR_WSTRING_START : 'L' '\u0022' { OpenString(false); } -> pushMode(INTERPOLATION_STRING) ;
INTERPOLATED_VERBATIM_WSTRING_START : '@L' '\u0022' { OpenString(true); } -> pushMode(INTERPOLATION_STRING) ;
INTERPOLATED_REGULAR_STRING_START : '\u0022' { OpenString(false); } -> pushMode(INTERPOLATION_STRING) ;
INTERPOLATED_VERBATIM_STRING_START : '@' '\u0022' { OpenString(true); } -> pushMode(INTERPOLATION_STRING) ;
ONECHAR_STRING : '\'' ( EscapeSequence | ~'\\' ) '\'' ;

mode INTERPOLATION_STRING;

OPEN_BRACE_INSIDE : '${' { braceDepths.push(1); } -> channel(HIDDEN), pushMode(DEFAULT_MODE) ;
SIMPLE_NAME : '$' [A-Za-z_] [0-9A-Za-z_]* ;
DOUBLE_DOLLAR : '$$' ;
REGULAR_CHAR_INSIDE : {!verbatim}? EscapeSequence ;
VERBATIM_DOUBLE_QUOTE_INSIDE : {verbatim}? '\u0022' '\u0022' ;
DOUBLE_QUOTE_INSIDE : '\u0022' { CloseString(); } -> popMode ;
REGULAR_STRING_INSIDE : {!verbatim}? ~[\u0022$\\]+ ;
VERBATIM_INSIDE_STRING : {verbatim}? ~[\u0022$]+ ;

mode INTERPOLATION_FORMAT;

DOUBLE_CURLY_CLOSE_INSIDE : '}}' -> type(FORMAT_STRING) ;
CLOSE_BRACE_INSIDE : '}' { FormatClose(); } -> channel(HIDDEN), popMode ;
FORMAT_STRING : ~'}'+ ;
