#ifndef TESSELLAR_MATH_FORMULA_TREE_ACTIONS_H
#define TESSELLAR_MATH_FORMULA_TREE_ACTIONS_H

/* What the generated parser calls to build the syntax tree (a CFormulaTree, passed as tree).
 * Nodes are opaque pointers that stay valid while the tree lives. Every function accepts null
 * tokens and nodes, which error recovery can produce, and then builds something harmless; a tree
 * built with syntax errors is never used. */

#ifdef __cplusplus
extern "C"
{
#endif

    struct ANTLR3_COMMON_TOKEN_struct;

    /* A node of the token's type and text, without children (a literal, or the root of a call). */
    void* FormulaTreeLeaf(void* tree, struct ANTLR3_COMMON_TOKEN_struct* token);
    /* PARAM over an IDENT node of the name. */
    void* FormulaTreeParameter(void* tree, struct ANTLR3_COMMON_TOKEN_struct* name);
    /* NEGATE over the operand. */
    void* FormulaTreeNegate(void* tree, void* operand);
    /* The operator's node (NOT) over the operand. */
    void* FormulaTreeUnary(void* tree, struct ANTLR3_COMMON_TOKEN_struct* op, void* operand);
    /* The operator's node over the left and the right operand. */
    void* FormulaTreeBinary(void* tree, struct ANTLR3_COMMON_TOKEN_struct* op, void* left, void* right);
    /* Appends a child to a node. */
    void FormulaTreeAddChild(void* tree, void* parent, void* child);

#ifdef __cplusplus
}
#endif

#endif
