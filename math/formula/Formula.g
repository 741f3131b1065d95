// The formula language of skins: one expression, no statements. The build generates the C lexer
// and parser (FormulaLexer, FormulaParser) from this file with the antlr3 tool, into the build
// tree. Token numbers are fixed by FormulaTokens.tokens, since the builders dispatch on them.
//
// Precedence, lowest first: or; and; = ==, != <>; < <= > >=; + -; * / %; ^; unary - and not;
// primaries. Every binary level is left-associative (2^3^2 is (2^3)^2). A unary operator applies
// to a primary only, so -2^2 is (-2)^2 and unary operators do not stack (--x is an error).
grammar Formula;

options
{
    language = C;
    output = AST;
    ASTLabelType = pANTLR3_BASE_TREE;
    tokenVocab = FormulaTokens;
}

tokens
{
    PARAM;
    NEGATE;
}

// Keywords come before IDENT: a keyword wins only when no identifier character follows it.
STRING
    : '\'' ( EscapeSequence | ~('\u0000'..'\u001F' | '\'' | '\\') )* '\''
    ;
OR : 'or' | '||' ;
AND : 'and' | '&&' ;
EQUALS : '=' | '==' ;
NOTEQUALS : '!=' | '<>' ;
LTH : '<' ;
LTEQ : '<=' ;
GT : '>' ;
GTEQ : '>=' ;
PLUS : '+' ;
MINUS : '-' ;
MULT : '*' ;
DIV : '/' ;
MOD : '%' ;
POW : '^' ;
NOT : '!' | 'not' ;
INTEGER : '0'..'9'+ ;
FLOAT : '0'..'9'* '.' '0'..'9'+ ;
DATETIME : '#' (~'#')* '#' ;
BOOLEAN : 'true' | 'false' ;
IDENT : ('$' | 'A'..'Z' | '_' | 'a'..'z') ('$' | '.' | '0'..'9' | 'A'..'Z' | '_' | 'a'..'z')* ;
fragment EscapeSequence : '\\' ('\'' | '\\' | 'n' | 'r' | 't' | UnicodeEscape) ;
fragment UnicodeEscape : 'u' HexDigit HexDigit HexDigit HexDigit ;
fragment HexDigit : '0'..'9' | 'a'..'f' | 'A'..'F' ;
WS : (' ' | '\t' | '\n' | '\f' | '\r') { $channel = HIDDEN; } ;
LPAREN : '(' ;
RPAREN : ')' ;
COMMA : ',' ;

expression
    : logicalExpression EOF!
    ;
logicalExpression
    : andExpression (OR^ andExpression)*
    ;
andExpression
    : equalityExpression (AND^ equalityExpression)*
    ;
equalityExpression
    : relationalExpression ((EQUALS | NOTEQUALS)^ relationalExpression)*
    ;
relationalExpression
    : additiveExpression ((LTH | LTEQ | GT | GTEQ)^ additiveExpression)*
    ;
additiveExpression
    : multiplicativeExpression ((PLUS | MINUS)^ multiplicativeExpression)*
    ;
multiplicativeExpression
    : powerExpression ((MULT | DIV | MOD)^ powerExpression)*
    ;
powerExpression
    : unaryExpression (POW^ unaryExpression)*
    ;
unaryExpression
    : primaryExpression
    | NOT^ primaryExpression
    | MINUS primaryExpression -> ^(NEGATE primaryExpression)
    ;
primaryExpression
    : LPAREN! logicalExpression RPAREN!
    | valueExpression
    ;
valueExpression
    : INTEGER
    | FLOAT
    | STRING
    | DATETIME
    | BOOLEAN
    | parameterReference
    | functionCall
    ;
// A name not followed by "(": the PARAM node tells it from a call without arguments.
parameterReference
    : IDENT -> ^(PARAM IDENT)
    ;
functionCall
    : IDENT^ LPAREN! (logicalExpression (COMMA! logicalExpression)*)? RPAREN!
    ;
