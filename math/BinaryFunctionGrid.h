#pragma once

// A function of two variables evaluated over a whole grid, a row at a time, giving the same
// numbers as asking the function at every point. Colour maps sample a surface at tens of
// thousands of points per draw; asked point by point, a compiled formula walks its object tree
// with a virtual call per node and computes its sines and cosines at every point.
//
// Prepare reads the function's object tree once and turns it into a flat list of steps, each over
// a whole row: the library functions, constants, combinations, compositions and proxies that
// formulas are made of. Then
// - a part that depends on neither variable is computed once (a constant sub-expression),
// - a part that depends only on the variable running along a row is computed once per column,
// - a part that depends only on the other variable is computed once per row,
// and only what depends on both is computed at every point. Every step is the same library
// function on the same operands as in the tree, so every value is identical. Math objects only
// read themselves when they evaluate, so computing a part fewer times changes nothing but the
// time. An object of any other class (or a part of a tree too deep or too large for the list) is
// asked through its own GetValue, point by point, with its operands taken from the list.
//
//   CBinaryFunctionGrid grid;
//   grid.Prepare(function, xs, ys, true);     // x runs along the rows, y down the columns
//   const double* row = grid.Row(r);           // function(xs[c], ys[r]) for every column c
//
// Threads: one grid per thread. The function is borrowed from Prepare to the last Row and must
// neither change nor be destroyed in between.

#include "math/FunctionInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace Velto::Math
{

class CBinaryFunctionGrid
{
public:
    CBinaryFunctionGrid() = default;
    CBinaryFunctionGrid(const CBinaryFunctionGrid&) = delete;
    CBinaryFunctionGrid& operator=(const CBinaryFunctionGrid&) = delete;

    // `alongRow` holds the values of the variable that changes from column to column, `acrossRows`
    // those of the variable that changes from row to row (both are copied). With firstAlongRow
    // the function's first variable runs along the rows, otherwise its second.
    void Prepare(const IBinaryFunction& function, std::span<const double> alongRow, std::span<const double> acrossRows,
                 bool firstAlongRow);

    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }

    // The function at every column of row `row` (0 <= row < GetRows()), GetColumns() values,
    // valid until the next Row or Prepare.
    const double* Row(int row);

    // How many steps run at every point of a row (after Prepare): 0 when nothing depends on both
    // variables. For tests and benchmarks.
    std::size_t GetPerPointStepCount() const { return m_steps[kBoth].size(); }

private:
    // What a part depends on: a bit for each variable.
    enum Dependence : std::uint8_t
    {
        kNeither = 0,
        kAlong = 1,
        kAcross = 2,
        kBoth = 3,
    };

    enum class Kind : std::uint8_t
    {
        Constant,
        AlongVariable,
        AcrossVariable,
        Step, // a function of one or two operands
    };

    using Run = void (*)(const void* object, int count, const double* a, int strideA, const double* b, int strideB,
                         double* out);

    struct Node
    {
        Kind kind = Kind::Constant;
        Dependence dependence = kNeither;
        int operands[2] = {-1, -1};
        Run run = nullptr;
        const void* object = nullptr;
        double value = 0.0;
    };

    // Where a part's values live: a storage pool (by dependence, plus the two variables) and a
    // slot in it.
    struct Ref
    {
        std::uint8_t pool = 0;
        int slot = 0;
    };

    struct Operand
    {
        std::size_t offset = 0;
        int stride = 0;
        bool perRow = false; // a value per row, read at the row being evaluated
    };

    struct Step
    {
        Run run = nullptr;
        const void* object = nullptr;
        Operand operands[2];
        std::size_t out = 0;
        int operandCount = 0;
    };

    struct PendingStep
    {
        Dependence phase = kNeither;
        Run run = nullptr;
        const void* object = nullptr;
        Ref operands[2];
        int operandCount = 0;
        Ref out;
    };

    int AddNode(const Node& node);
    int AddConstant(double value);
    int AddStep(Run library, Run opaque, const void* object, int first, int second);
    int Variable(bool first) const { return first == m_firstAlongRow ? m_alongNode : m_acrossNode; }
    int CompileBinary(const IBinaryFunction& function, int depth);
    int Combine(const IBinaryFunction& function, int first, int second);
    int Apply(const IFunction& function, int operand, int depth);
    bool Full(int depth) const;
    Ref Allocate(Dependence phase);
    void Release(Ref ref, Dependence consumer);
    Operand Resolve(Ref ref, Dependence consumer) const;
    std::size_t Offset(Ref ref) const;
    // Places the pools one after the other in the working storage (the two variables, then the
    // parts by what they depend on); returns the doubles they take.
    std::size_t Layout();
    void RunSteps(const std::vector<Step>& steps, int count, int row);
    void Build(const IBinaryFunction& function);

    int m_columns = 0;
    int m_rows = 0;
    bool m_firstAlongRow = true;
    int m_alongNode = -1;
    int m_acrossNode = -1;
    std::vector<Node> m_nodes;
    std::vector<PendingStep> m_pending;
    std::vector<std::pair<int, double>> m_constants; // scalar slot, value
    int m_slotCounts[4] = {};
    std::vector<int> m_free[4];
    std::size_t m_poolBase[4] = {};
    std::size_t m_alongBase = 0;
    std::size_t m_acrossBase = 0;
    std::vector<Step> m_steps[4];
    Ref m_result;
    std::vector<double> m_storage;
    std::vector<double> m_row;
};

} // namespace Velto::Math
