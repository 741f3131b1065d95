#include "math/BinaryFunctionGrid.h"

#include "math/Constant.h"
#include "math/FunctionComposition.h"
#include "math/FunctionProxy.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/LibraryFunction.h"

#include <algorithm>
#include <typeinfo>

namespace Velto::Math
{

namespace
{

// Beyond these a part is asked through its own GetValue: the list stays small, and a tree read
// from stored state cannot make it unbounded.
constexpr int kMaxDepth = 1024;
constexpr std::size_t kMaxNodes = 1u << 14;
// Doubles of working storage (32 MB); a grid that would need more evaluates point by point.
constexpr std::size_t kMaxStorage = std::size_t{1} << 22;

template <UnaryLibraryFunction F>
void RunUnary(const void*, int count, const double* a, int strideA, const double*, int, double* out)
{
    if (strideA != 0)
    {
        for (int i = 0; i < count; ++i)
            out[i] = F(a[i]);
        return;
    }
    std::fill(out, out + count, F(*a));
}

template <BinaryLibraryFunction F>
void RunBinary(const void*, int count, const double* a, int strideA, const double* b, int strideB, double* out)
{
    if (strideA != 0 && strideB != 0)
    {
        for (int i = 0; i < count; ++i)
            out[i] = F(a[i], b[i]);
    }
    else if (strideA != 0)
    {
        const double second = *b;
        for (int i = 0; i < count; ++i)
            out[i] = F(a[i], second);
    }
    else if (strideB != 0)
    {
        const double first = *a;
        for (int i = 0; i < count; ++i)
            out[i] = F(first, b[i]);
    }
    else
    {
        std::fill(out, out + count, F(*a, *b));
    }
}

void RunOpaqueUnary(const void* object, int count, const double* a, int strideA, const double*, int, double* out)
{
    const auto* function = static_cast<const IFunction*>(object);
    for (int i = 0; i < count; ++i)
        out[i] = function->GetValue(a[i * strideA]);
}

void RunOpaqueBinary(const void* object, int count, const double* a, int strideA, const double* b, int strideB,
                     double* out)
{
    const auto* function = static_cast<const IBinaryFunction*>(object);
    for (int i = 0; i < count; ++i)
        out[i] = function->GetValue(a[i * strideA], b[i * strideB]);
}

struct CLibraryEntry
{
    using Run = void (*)(const void*, int, const double*, int, const double*, int, double*);
    const std::type_info* type;
    Run run;
};

#define VELTO_GRID_UNARY_ENTRY(Name, Id)                                                                     \
    {&typeid(TFunction<&FunctionsLibrary::Name>), &RunUnary<&FunctionsLibrary::Name>},
#define VELTO_GRID_BINARY_ENTRY(Name, Id)                                                                    \
    {&typeid(TBinaryFunction<&FunctionsLibrary::Name>), &RunBinary<&FunctionsLibrary::Name>},

const CLibraryEntry kUnaryLibrary[] = {VELTO_MATH_UNARY_LIBRARY(VELTO_GRID_UNARY_ENTRY)};
const CLibraryEntry kBinaryLibrary[] = {VELTO_MATH_BINARY_LIBRARY(VELTO_GRID_BINARY_ENTRY)};

#undef VELTO_GRID_UNARY_ENTRY
#undef VELTO_GRID_BINARY_ENTRY

// The inlined step of a library class; null for any other class.
template <std::size_t N> CLibraryEntry::Run FindLibrary(const CLibraryEntry (&table)[N], const std::type_info& type)
{
    for (const CLibraryEntry& entry : table)
    {
        if (*entry.type == type)
            return entry.run;
    }
    return nullptr;
}

// The two pools that hold the variables' values, after the four of the parts.
constexpr std::uint8_t kAlongPool = 4;
constexpr std::uint8_t kAcrossPool = 5;

} // namespace

int CBinaryFunctionGrid::AddNode(const Node& node)
{
    m_nodes.push_back(node);
    return static_cast<int>(m_nodes.size()) - 1;
}

int CBinaryFunctionGrid::AddConstant(double value)
{
    Node node;
    node.value = value;
    return AddNode(node);
}

// A library function is inlined into the step; any other object is asked through its GetValue.
int CBinaryFunctionGrid::AddStep(Run library, Run opaque, const void* object, int first, int second)
{
    Node node;
    node.kind = Kind::Step;
    node.run = library != nullptr ? library : opaque;
    node.object = library != nullptr ? nullptr : object;
    node.operands[0] = first;
    node.operands[1] = second;
    for (int operand : node.operands)
    {
        if (operand >= 0)
            node.dependence =
                static_cast<Dependence>(node.dependence | m_nodes[static_cast<std::size_t>(operand)].dependence);
    }
    return AddNode(node);
}

bool CBinaryFunctionGrid::Full(int depth) const
{
    return depth > kMaxDepth || m_nodes.size() >= kMaxNodes;
}

// Exact classes only: a class derived from one of these may evaluate differently.
int CBinaryFunctionGrid::CompileBinary(const IBinaryFunction& function, int depth)
{
    const std::type_info& type = typeid(function);
    if (!Full(depth))
    {
        if (type == typeid(CBinaryFunctionsCombination))
        {
            const auto& combination = static_cast<const CBinaryFunctionsCombination&>(function);
            const int first = CompileBinary(*combination.GetFunction1(), depth + 1);
            const int second = CompileBinary(*combination.GetFunction2(), depth + 1);
            return Combine(*combination.GetCombineFunction(), first, second);
        }
        if (type == typeid(CBinaryFunctionComposition))
        {
            const auto& composition = static_cast<const CBinaryFunctionComposition&>(function);
            return Apply(*composition.GetFunction(), CompileBinary(*composition.GetBinaryFunction(), depth + 1),
                         depth + 1);
        }
        if (type == typeid(CBinaryFunctionProxy))
            return CompileBinary(*static_cast<const CBinaryFunctionProxy&>(function).GetFunction(), depth + 1);
    }
    return Combine(function, Variable(true), Variable(false));
}

// The function of two variables applied to the values of two parts.
int CBinaryFunctionGrid::Combine(const IBinaryFunction& function, int first, int second)
{
    const std::type_info& type = typeid(function);
    if (type == typeid(TBinaryFunction<&FunctionsLibrary::X>))
        return first;
    if (type == typeid(TBinaryFunction<&FunctionsLibrary::Y>))
        return second;
    if (type == typeid(CConstantBinaryFunction))
        return AddConstant(static_cast<const CConstantBinaryFunction&>(function).GetConstantValue());
    return AddStep(FindLibrary(kBinaryLibrary, type), &RunOpaqueBinary, &function, first, second);
}

// The function of one variable applied to the values of a part.
int CBinaryFunctionGrid::Apply(const IFunction& function, int operand, int depth)
{
    const std::type_info& type = typeid(function);
    if (!Full(depth))
    {
        if (type == typeid(TFunction<&FunctionsLibrary::Identity>))
            return operand;
        if (type == typeid(CConstantFunction))
            return AddConstant(static_cast<const CConstantFunction&>(function).GetConstantValue());
        if (type == typeid(CFunctionProxy))
            return Apply(*static_cast<const CFunctionProxy&>(function).GetFunction(), operand, depth + 1);
        if (type == typeid(CFunctionsComposition))
        {
            // Entry 0 first; null entries are skipped.
            const auto& composition = static_cast<const CFunctionsComposition&>(function);
            int chained = operand;
            bool complete = true;
            for (int i = 0, count = composition.GetCount(); i < count && complete; ++i)
            {
                if (composition.GetFunction(i) == nullptr)
                    continue;
                complete = !Full(depth + 1);
                if (complete)
                    chained = Apply(*composition.GetFunction(i), chained, depth + 1);
            }
            if (complete)
                return chained;
            // Too large: the composition as a whole, through its GetValue.
        }
    }
    return AddStep(FindLibrary(kUnaryLibrary, type), &RunOpaqueUnary, &function, operand, -1);
}

CBinaryFunctionGrid::Ref CBinaryFunctionGrid::Allocate(Dependence phase)
{
    std::vector<int>& free = m_free[phase];
    if (phase != kNeither && !free.empty())
    {
        const int slot = free.back();
        free.pop_back();
        return Ref{phase, slot};
    }
    return Ref{phase, m_slotCounts[phase]++};
}

// A part computed in the same phase as its one consumer is not needed once the consumer ran;
// a part that a later phase reads (a column's value read at every row) is kept.
void CBinaryFunctionGrid::Release(Ref ref, Dependence consumer)
{
    if (ref.pool == consumer && consumer != kNeither)
        m_free[consumer].push_back(ref.slot);
}

std::size_t CBinaryFunctionGrid::Offset(Ref ref) const
{
    const auto slot = static_cast<std::size_t>(ref.slot);
    switch (ref.pool)
    {
    case kNeither: return m_poolBase[kNeither] + slot;
    case kAlong: return m_poolBase[kAlong] + slot * static_cast<std::size_t>(m_columns);
    case kAcross: return m_poolBase[kAcross] + slot * static_cast<std::size_t>(m_rows);
    case kBoth: return m_poolBase[kBoth] + slot * static_cast<std::size_t>(m_columns);
    case kAlongPool: return m_alongBase;
    default: return m_acrossBase;
    }
}

CBinaryFunctionGrid::Operand CBinaryFunctionGrid::Resolve(Ref ref, Dependence consumer) const
{
    Operand operand;
    operand.offset = Offset(ref);
    if (ref.pool == kNeither)
        return operand;
    // Values per row, read by a step that runs along a row: the one of the row being evaluated.
    if ((ref.pool == kAcross || ref.pool == kAcrossPool) && consumer == kBoth)
    {
        operand.perRow = true;
        return operand;
    }
    operand.stride = 1;
    return operand;
}

void CBinaryFunctionGrid::Build(const IBinaryFunction& function)
{
    m_nodes.clear();
    m_nodes.reserve(64);
    m_alongNode = AddNode(Node{Kind::AlongVariable, kAlong});
    m_acrossNode = AddNode(Node{Kind::AcrossVariable, kAcross});
    const int root = CompileBinary(function, 0);

    // Nodes are made operands first, so every operand comes before its node: one pass from the
    // root down marks what the result needs (an operand dropped by X, Y or a constant is not).
    std::vector<bool> needed(m_nodes.size(), false);
    needed[static_cast<std::size_t>(root)] = true;
    for (int i = root; i >= 0; --i)
    {
        if (!needed[static_cast<std::size_t>(i)])
            continue;
        for (int operand : m_nodes[static_cast<std::size_t>(i)].operands)
        {
            if (operand >= 0)
                needed[static_cast<std::size_t>(operand)] = true;
        }
    }

    // In that same order every step runs after its operands within its phase, and a slot freed by
    // one step can take the result of a later one.
    m_pending.clear();
    m_constants.clear();
    for (int pool = 0; pool < 4; ++pool)
    {
        m_slotCounts[pool] = 0;
        m_free[pool].clear();
    }
    std::vector<Ref> refs(m_nodes.size());
    for (std::size_t i = 0; i <= static_cast<std::size_t>(root); ++i)
    {
        if (!needed[i])
            continue;
        const Node& node = m_nodes[i];
        switch (node.kind)
        {
        case Kind::Constant:
            refs[i] = Allocate(kNeither);
            m_constants.emplace_back(refs[i].slot, node.value);
            continue;
        case Kind::AlongVariable: refs[i] = Ref{kAlongPool, 0}; continue;
        case Kind::AcrossVariable: refs[i] = Ref{kAcrossPool, 0}; continue;
        default: break;
        }
        PendingStep step;
        step.phase = node.dependence;
        step.run = node.run;
        step.object = node.object;
        for (int operand : node.operands)
        {
            if (operand < 0)
                continue;
            step.operands[step.operandCount] = refs[static_cast<std::size_t>(operand)];
            Release(step.operands[step.operandCount++], step.phase);
        }
        step.out = refs[i] = Allocate(step.phase);
        m_pending.push_back(step);
    }
    m_result = refs[static_cast<std::size_t>(root)];
}

std::size_t CBinaryFunctionGrid::Layout()
{
    const auto columns = static_cast<std::size_t>(m_columns);
    const auto rows = static_cast<std::size_t>(m_rows);
    const auto slots = [this](Dependence pool) { return static_cast<std::size_t>(m_slotCounts[pool]); };
    m_alongBase = 0;
    m_acrossBase = columns;
    m_poolBase[kNeither] = columns + rows;
    m_poolBase[kAlong] = m_poolBase[kNeither] + slots(kNeither);
    m_poolBase[kAcross] = m_poolBase[kAlong] + slots(kAlong) * columns;
    m_poolBase[kBoth] = m_poolBase[kAcross] + slots(kAcross) * rows;
    return m_poolBase[kBoth] + slots(kBoth) * columns;
}

void CBinaryFunctionGrid::Prepare(const IBinaryFunction& function, std::span<const double> alongRow,
                                  std::span<const double> acrossRows, bool firstAlongRow)
{
    m_columns = static_cast<int>(alongRow.size());
    m_rows = static_cast<int>(acrossRows.size());
    m_firstAlongRow = firstAlongRow;
    Build(function);

    std::size_t storage = Layout();
    if (storage > kMaxStorage)
    {
        // Too many parts kept per column or per row: the function point by point instead.
        m_pending.clear();
        m_constants.clear();
        for (int pool = 0; pool < 4; ++pool)
            m_slotCounts[pool] = 0;
        PendingStep step;
        step.phase = kBoth;
        step.run = &RunOpaqueBinary;
        step.object = &function;
        step.operands[0] = Ref{firstAlongRow ? kAlongPool : kAcrossPool, 0};
        step.operands[1] = Ref{firstAlongRow ? kAcrossPool : kAlongPool, 0};
        step.operandCount = 2;
        step.out = m_result = Ref{kBoth, m_slotCounts[kBoth]++};
        m_pending.push_back(step);
        storage = Layout();
    }

    m_storage.assign(storage, 0.0);
    std::copy(alongRow.begin(), alongRow.end(), m_storage.begin() + static_cast<std::ptrdiff_t>(m_alongBase));
    std::copy(acrossRows.begin(), acrossRows.end(), m_storage.begin() + static_cast<std::ptrdiff_t>(m_acrossBase));
    for (const auto& [slot, value] : m_constants)
        m_storage[m_poolBase[kNeither] + static_cast<std::size_t>(slot)] = value;

    for (std::vector<Step>& steps : m_steps)
        steps.clear();
    for (const PendingStep& pending : m_pending)
    {
        Step step;
        step.run = pending.run;
        step.object = pending.object;
        step.operandCount = pending.operandCount;
        for (int i = 0; i < pending.operandCount; ++i)
            step.operands[i] = Resolve(pending.operands[i], pending.phase);
        step.out = Offset(pending.out);
        m_steps[pending.phase].push_back(step);
    }
    m_row.resize(static_cast<std::size_t>(m_columns));

    // What depends on neither variable once, then what depends on one of them once per column or
    // per row; the rest runs at each Row.
    RunSteps(m_steps[kNeither], 1, 0);
    RunSteps(m_steps[kAlong], m_columns, 0);
    RunSteps(m_steps[kAcross], m_rows, 0);
}

void CBinaryFunctionGrid::RunSteps(const std::vector<Step>& steps, int count, int row)
{
    double* storage = m_storage.data();
    for (const Step& step : steps)
    {
        const Operand& a = step.operands[0];
        const Operand& b = step.operands[step.operandCount > 1 ? 1 : 0];
        step.run(step.object, count, storage + a.offset + (a.perRow ? row : 0), a.stride,
                 storage + b.offset + (b.perRow ? row : 0), b.stride, storage + step.out);
    }
}

const double* CBinaryFunctionGrid::Row(int row)
{
    if (row < 0 || row >= m_rows || m_columns == 0)
        return m_row.data();
    RunSteps(m_steps[kBoth], m_columns, row);
    const std::size_t offset = Offset(m_result);
    switch (m_result.pool)
    {
    case kAlong:
    case kBoth:
    case kAlongPool: return m_storage.data() + offset;
    case kNeither: std::fill(m_row.begin(), m_row.end(), m_storage[offset]); break;
    default: std::fill(m_row.begin(), m_row.end(), m_storage[offset + static_cast<std::size_t>(row)]); break;
    }
    return m_row.data();
}

} // namespace Velto::Math
