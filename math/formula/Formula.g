// The formula language of skins: one expression, no statements. The build generates the C lexer
// and parser (FormulaLexer, FormulaParser) from this file with the antlr3 tool, into the build
// tree. Token numbers are fixed by FormulaTokens.tokens, since the builders dispatch on them.
//
// Precedence, lowest first: or; and; = ==, != <>; < <= > >=; + -; * / %; ^; unary - and not;
// primaries. Every binary level is left-associative (2^3^2 is (2^3)^2). A unary operator applies
// to a primary only, so -2^2 is (-2)^2 and unary operators do not stack (--x is an error).
//
// The parser builds the syntax tree through the functions of FormulaTreeActions.h rather than the
// runtime's tree support, whose node and token pools would cost more than the whole compile:
//   an operator        its left and right operands
//   NEGATE, NOT        the operand
//   a literal          no children
//   PARAM              one IDENT node holding the name (a name not followed by "(")
//   IDENT              a call: one node per argument, possibly none
grammar Formula;

options
{
    language = C;
    tokenVocab = FormulaTokens;
}

tokens
{
    PARAM;
    NEGATE;
}

@parser::includes
{
#include "math/formula/FormulaTreeActions.h"
}

@parser::context
{
    void* tree;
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

expression returns [void* node]
@init { $node = NULL; }
    : e=logicalExpression EOF { $node = $e.node; }
    ;
logicalExpression returns [void* node]
@init { $node = NULL; }
    : a=andExpression { $node = $a.node; }
      (op=OR b=andExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
andExpression returns [void* node]
@init { $node = NULL; }
    : a=equalityExpression { $node = $a.node; }
      (op=AND b=equalityExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
equalityExpression returns [void* node]
@init { $node = NULL; }
    : a=relationalExpression { $node = $a.node; }
      (op=(EQUALS | NOTEQUALS) b=relationalExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
relationalExpression returns [void* node]
@init { $node = NULL; }
    : a=additiveExpression { $node = $a.node; }
      (op=(LTH | LTEQ | GT | GTEQ) b=additiveExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
additiveExpression returns [void* node]
@init { $node = NULL; }
    : a=multiplicativeExpression { $node = $a.node; }
      (op=(PLUS | MINUS) b=multiplicativeExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
multiplicativeExpression returns [void* node]
@init { $node = NULL; }
    : a=powerExpression { $node = $a.node; }
      (op=(MULT | DIV | MOD) b=powerExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
powerExpression returns [void* node]
@init { $node = NULL; }
    : a=unaryExpression { $node = $a.node; }
      (op=POW b=unaryExpression { $node = FormulaTreeBinary(ctx->tree, $op, $node, $b.node); })*
    ;
unaryExpression returns [void* node]
@init { $node = NULL; }
    : p=primaryExpression { $node = $p.node; }
    | op=NOT p=primaryExpression { $node = FormulaTreeUnary(ctx->tree, $op, $p.node); }
    | MINUS p=primaryExpression { $node = FormulaTreeNegate(ctx->tree, $p.node); }
    ;
primaryExpression returns [void* node]
@init { $node = NULL; }
    : LPAREN e=logicalExpression RPAREN { $node = $e.node; }
    | v=valueExpression { $node = $v.node; }
    ;
valueExpression returns [void* node]
@init { $node = NULL; }
    : t=(INTEGER | FLOAT | STRING | DATETIME | BOOLEAN) { $node = FormulaTreeLeaf(ctx->tree, $t); }
    | r=parameterReference { $node = $r.node; }
    | c=functionCall { $node = $c.node; }
    ;
parameterReference returns [void* node]
@init { $node = NULL; }
    : id=IDENT { $node = FormulaTreeParameter(ctx->tree, $id); }
    ;
functionCall returns [void* node]
@init { $node = NULL; }
    : id=IDENT LPAREN { $node = FormulaTreeLeaf(ctx->tree, $id); }
      ( a=logicalExpression { FormulaTreeAddChild(ctx->tree, $node, $a.node); }
        (COMMA b=logicalExpression { FormulaTreeAddChild(ctx->tree, $node, $b.node); })*
      )?
      RPAREN
    ;
