// Grammar of the typed scripting language. The order of the alternatives of
// "exp" and "functioncallOrIndex" sets the operator precedences; the rule
// order sets the rule indexes.
parser grammar ZorbelParser;

options { tokenVocab = ZorbelLexer; }

// ---- compilation unit and entry rules

compileUnit : (enumDef | interfaceDef | classDef | extensionDef | structDef)* EOF ;

typeList : '.'? NAME ('<' typelist '>')? '(' (type (',' type)*)? ')' EOF ;

types : typelist EOF ;

typeEof : type EOF ;

blockEof : block EOF ;

// ---- type declarations

enumDef : 'enum' name=NAME '{' values=enumlist '}' ;

enumlist : enumValue (',' enumValue)* ;

enumValue : name=NAME ('=' t_int)? ;

structDef : 'struct' name=NAME ('<' templateNames=namelist '>')? '{' (variable ';')* '}' ;

classDef
    : (sealedToken='sealed')? 'class' name=NAME ('<' templateNames=namelist '>')? (':' bases=tplnamelist)?
      '{' (variable ';' | classfield | function | constructor | tplfunction)* '}'
    ;

interfaceDef : 'interface' name=NAME ('<' templateNames=namelist '>')? '{' (ifunction | iclassfield)* '}' ;

extensionDef : 'extension' name=NAME ('<' templateNames=namelist '>')? '{' (tplfunction | function)* '}' ;

ifunction : returnType=type name=NAME '(' paramlist ')' ';' ;

// ---- variables and properties

variable
    : (staticToken='static')? (outletToken='outlet')? (unownedToken='unowned' | weakToken='weak')?
      (type variableinner_type (',' variableinner_type)* | 'var' variableinner_var (',' variableinner_var)*)
    ;

variableinner_var : NAME '=' exp ;

variableinner_type : NAME ('=' exp | '(' explist ')')? ;

iclassfield : type NAME '{' 'get' ';' (setToken='set' ';')? '}' ;

classfield
    : (virtualToken='virtual' | overrideToken='override' | staticToken='static')? type NAME
      ( '=>' arrowExp=exp ';'
      | '{' 'get' ('=>' getArrowExp=exp ';' | '{' getBlock=block '}' | ';')
            (setToken='set' ('{' setBlock=block '}' | ';'))? '}' ('=' initExp=exp ';')?
      )
    ;

setvariable : NAME '=' exp ;

// ---- functions, parameters and types

function
    : (virtualToken='virtual' | overrideToken='override' | staticToken='static')? refToken='ref'?
      returnType=type name=NAME '(' paramlist ')' '{' block '}'
    ;

tplfunction
    : staticToken='static'? returnType=type name=NAME '<' templateNames=namelist '>' '(' paramlist ')' '{' block '}'
    ;

constructor
    : ( name=NAME '(' paramlist ')' (':' subconstructor (',' subconstructor)*)?
      | '~' destructorName=NAME
      | staticToken='static'
      ) '{' block '}'
    ;

subconstructor : name=NAME '(' args=explist ')' ;

paramlist : (param (',' param)*)? ;

tplname : NAME ('<' type (',' type)* '>')? ;

tplnamelist : tplname (',' tplname)* ;

namelist : NAME (',' NAME)* ;

typelist : type (',' type)* ;

param : refToken='ref'? type NAME ;

arrs : '[]' ;

type : refToken='ref'? NAME ('<' type (',' type)* '>')? arrs* ;

// ---- statements

block : stat* ;

stat
    : yieldToken='yield'? 'return' exp? ';'                                                    # Return
    | variable ';'                                                                            # Vardef
    | functioncallOrIndex (op=operatorUnaryPostStat | assigntoken value=exp)? ';'              # Outerfunctioncall
    | yieldToken='yield'? 'break' ';'                                                         # Break
    | 'continue' ';'                                                                          # Continue
    | 'do' '{' block '}' 'while' exp ';'                                                      # Dowhile
    | 'while' exp '{' block '}'                                                               # While
    | 'if' cond=exp '{' body=block '}' elseif* ('else' '{' elseBody=block '}')?               # If
    | 'for' NAME 'in' exp '{' block '}'                                                       # Foreach
    | 'for' '(' variable? ';' cond=exp? ';' (assign | postOp | functioncallOrIndex)? ')' '{' block '}' # For
    | 'switch' selector=exp '{' (lastCase=t_case)* default_case? '}'                          # Switch
    ;

assign : functioncallOrIndex assigntoken exp ;

postOp : target=functioncallOrIndex operatorUnaryPostStat ;

elseif : 'else' 'if' cond=exp '{' body=block '}' ;

t_case : 'case' t_case_values ':' stat+ ;

default_case : 'default' ':' stat+ ;

t_case_values : t_case_value (',' t_case_value)* ;

t_case_value
    : t_int
    | t_double
    | interpolated_regular_string
    | ONECHAR_STRING
    | ownerName=NAME '.' memberName=NAME
    ;

assigntoken : '%=' | '<<=' | '>>=' | '&=' | '|=' | '^=' | '+=' | '-=' | '/=' | '*=' | '=' ;

// ---- expressions

explist : exp (',' exp)* ;

exp
    : 'null'                                                              # ENull
    | 'false'                                                             # EFalse
    | 'true'                                                              # ETrue
    | t_int                                                               # EInt
    | t_double                                                            # EDouble
    | functiondef                                                         # EFuncDef
    | 'new' newType=type? ('(' explist? ')')?
      ('{' (setvariable (',' setvariable)* | (variable ';' | function)+) '}')?   # ENew
    | functioncallOrIndex                                                 # EFuncCall
    | 'ref' functioncallOrIndex                                           # ERefFuncCall
    | operatorUnary operand=exp                                           # EUnary
    | operand=exp operatorUnaryPost                                       # EUnaryPost
    | left=exp 'is' targetType=type name=NAME?                            # EIs
    | left=exp 'as' targetType=type name=NAME?                            # EAs
    | left=exp op=operatorMulDivMod right=exp                             # EMulDiv
    | left=exp op=operatorAddSub right=exp                                # EAddSub
    | left=exp op=operatorShift right=exp                                 # EBitShift
    | left=exp operatorComparison right=exp                               # EComp
    | left=exp '&' right=exp                                              # EBitAnd
    | left=exp '^' right=exp                                              # EBitXor
    | left=exp '|' right=exp                                              # EBitOr
    | left=exp '&&' right=exp                                             # EAnd
    | left=exp '||' right=exp                                             # EOr
    | left=exp '??' right=exp                                             # EOptional
    | cond=exp '?' thenExp=exp ':' elseExp=exp                            # ETernary
    | left=exp op=operatorRange right=exp                                 # ERange
    ;

functioncallOrIndex
    : functioncallOrIndex '?.' name=NAME                                  # EOptChain
    | functioncallOrIndex '(' explist? ')'                                # Fcall
    | functioncallOrIndex '.' name=NAME ('<' typelist '>')?               # IndexNameOrVar
    | functioncallOrIndex '[' exp ']'                                     # IndexExp
    | name=NAME                                                           # Fvar
    | 'default'                                                           # Fdefault
    | '(' exp ')'                                                         # Fexp
    | tableconstructor                                                    # ETable
    | arrayconstructor                                                    # EArray
    | REGEX                                                               # ERegex
    | interpolated_regular_string                                         # EInterpolatedString
    | interpolated_verbatim_string                                        # EInterpolatedVString
    | ONECHAR_STRING                                                      # EOneChar
    ;

functiondef
    : ('[' capturelist ']')? NAME '=>' '{' block '}'
    | ('[' capturelist ']')? NAME '=>' exp
    | ('[' capturelist ']')? '(' paramlist ')' '=>' exp
    | ('[' capturelist ']')? ('(' paramlist ')')? '{' block '}'
    ;

capturelist : capture (',' capture)* ;

capture : (unownedToken='unowned' | weakToken='weak')? NAME '!'? ;

tableconstructor : '[' fieldlist ']' | '[' ':' ']' ;

arrayconstructor : '[' entrylist ']' | '[]' ;

entrylist : entry (',' entry)* ','? ;

entry : exp ;

fieldlist : field (',' field)* ','? ;

field : key=exp ':' value=exp ;

operatorComparison : '!=' | '==' | '<=' | '>=' | '<' | '>' | '=' ;

operatorAddSub : '-' | '+' ;

operatorMulDivMod : '%' | '/' | '*' ;

operatorShift : '<<' | '>' '>' ;

operatorUnary : '~' | '-' | '!' | '#' | '...' | '..<' | '..>' ;

operatorUnaryPostStat : '--' | '++' ;

operatorUnaryPost : '...' | '..<' | '..>' ;

operatorRange : '...' | '..<' | '..>' ;

// ---- literals and interpolated strings

interpolated_regular_string
    : (INTERPOLATED_REGULAR_WSTRING_START | INTERPOLATED_REGULAR_STRING_START) interpolated_regular_string_part* DOUBLE_QUOTE_INSIDE
    ;

interpolated_verbatim_string
    : (INTERPOLATED_VERBATIM_WSTRING_START | INTERPOLATED_VERBATIM_STRING_START) interpolated_verbatim_string_part* DOUBLE_QUOTE_INSIDE
    ;

interpolated_regular_string_part
    : interpolated_string_expression
    | SIMPLE_NAME
    | '$$'
    | REGULAR_CHAR_INSIDE
    | REGULAR_STRING_INSIDE
    ;

interpolated_verbatim_string_part
    : interpolated_string_expression
    | SIMPLE_NAME
    | '$$'
    | VERBATIM_DOUBLE_QUOTE_INSIDE
    | VERBATIM_INSIDE_STRING
    ;

interpolated_string_expression : exp (',' exp)* ('|' FORMAT_STRING+)? ;

t_int : INT | HEX ;

t_double : FLOAT | HEX_FLOAT ;
