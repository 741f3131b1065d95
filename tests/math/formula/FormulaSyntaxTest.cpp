#include "math/formula/FormulaSyntax.h"

#include <gtest/gtest.h>

TEST(FormulaSyntax, Placeholder)
{
    Velto::Math::CFormulaSyntax syntax;
    EXPECT_TRUE(syntax.Parse("1+2"));
}
