// Tokens of Lua 5.4 for the script editor. The token type numbers are part of
// the editing service's interface, so the rule order is fixed.
lexer grammar LuaLexer;

@lexer::header {
#include "langservice/lua/LongBrackets.h"
}

@lexer::members {
  TLongBrackets longBrackets;
}

TSEMI : ';' ;
TBREAK : 'break' ;
TGOTO : 'goto' ;
TDO : 'do' ;
TEND : 'end' ;
TWHILE : 'while' ;
TREPEAT : 'repeat' ;
TUNTIL : 'until' ;
TIF : 'if' ;
TTHEN : 'then' ;
TELSEIF : 'elseif' ;
TELSE : 'else' ;
TFOR : 'for' ;
TIN : 'in' ;
TFUNCTION : 'function' ;
TLOCAL : 'local' ;
TRETURN : 'return' ;
TNIL : 'nil' ;
TFALSE : 'false' ;
TTRUE : 'true' ;
TOR : 'or' ;
TAND : 'and' ;
TNOT : 'not' ;
TCOMMA : ',' ;
T2 : '::' ;
T3 : ':' ;
T4 : '...' ;
T5 : '..' ;
T6 : '.' ;
T7 : '(' ;
T8 : ')' ;
T9 : '[' ;
T10 : ']' ;
T11 : '{' ;
T12 : '}' ;
T13 : '<=' ;
T14 : '>=' ;
T15 : '~=' ;
T16 : '==' ;
TEQ : '=' ;
T17 : '<' ;
T18 : '>' ;
T19 : '+' ;
T20 : '-' ;
T21 : '*' ;
T22 : '/' ;
T23 : '%' ;
T24 : '//' ;
T25 : '&' ;
T26 : '|' ;
T28 : '<<' ;
T29 : '>>' ;
T30 : '#' ;
T31 : '~' ;
T32 : '^' ;

NAME : [a-zA-Z_] [a-zA-Z_0-9]* ;

NORMALSTRING : '"' ( EscapeSequence | ~('\\' | '"') )* '"' ;

CHARSTRING : '\'' ( EscapeSequence | ~('\'' | '\\') )* '\'' ;

// The rest of a long bracket, up to the closing one of its level, is taken
// by the action.
LONGSTRING : '[' '='* '[' {longBrackets.Closes(*this)}? {longBrackets.SkipToClose(*this);} ;

INT : Digit+ ;

HEX : '0' [xX] HexDigit+ ;

FLOAT
    : Digit+ '.' Digit* ExponentPart?
    | '.' Digit+ ExponentPart?
    | Digit+ ExponentPart
    ;

HEX_FLOAT
    : '0' [xX] HexDigit+ '.' HexDigit* HexExponentPart?
    | '0' [xX] '.' HexDigit+ HexExponentPart?
    | '0' [xX] HexDigit+ HexExponentPart
    ;

fragment ExponentPart : [eE] [+-]? Digit+ ;

fragment HexExponentPart : [pP] [+-]? Digit+ ;

fragment EscapeSequence
    : '\\' [abfnrtvz"'\\]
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

fragment UtfEscape : '\\' 'u{' HexDigit+ '}' ;

fragment Digit : [0-9] ;

fragment HexDigit : [0-9a-fA-F] ;

COMMENT : '--[' '='* '[' {longBrackets.Closes(*this)}? {longBrackets.SkipToClose(*this);} -> channel(HIDDEN) ;

LINE_COMMENT
    : '--'
      ( // nothing
      | '[' '='*
      | '[' '='* ~('=' | '[' | '\r' | '\n') ~('\r' | '\n')*
      | ~('[' | '\r' | '\n') ~('\r' | '\n')*
      ) ('\r\n' | '\r' | '\n' | EOF)
      -> channel(HIDDEN)
    ;

WS : [ \t\u000C\r\n]+ -> skip ;

SHEBANG : '#' '!' ~('\n' | '\r')* -> channel(HIDDEN) ;
