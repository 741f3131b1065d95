/*
 * Builds a fixed interface record, replays it in a fresh engine and reduces what was compiled to
 * one number. Two processes that get the same number compiled the same input alike, so a change to
 * the record or to kWarmUpFunction has to reach both sides.
 */
#include "scripting/ScriptCheckWarmUp.h"

#include "scripting/ASAppScriptEngine.h"
#include "scripting/engine/ASEngine.h"
#include "scripting/checker/ScriptCheckProtocol.h"

#include <angelscript.h>

#include <initializer_list>
#include <string_view>

namespace Velto::AngelScriptEngine::ScriptCheck
{

std::string WarmUpRecord()
{
    using EStep = CASEngine::EInterfaceStep;
    CFrameWriter record;
    // The section step, for example, is its kind, 0, the count 2, then the two texts, each with
    // its length before it.
    const auto step = [&record](EStep kind, std::initializer_list<std::string_view> texts)
    {
        record.Byte(static_cast<std::uint8_t>(kind));
        record.Number(0);
        record.Number(static_cast<std::uint32_t>(texts.size()));
        for (std::string_view text : texts)
            record.String(text);
    };
    step(EStep::kAppTypes, {});
    step(EStep::kModule, {""});
    step(EStep::kSection,
         {"warm", "class W { array<string> a; dictionary d; } void w() { W x; x.a.insertLast(\"1\"); }"});
    step(EStep::kBuild, {});
    return record.GetBytes();
}

std::uint64_t CompileWarmUp()
{
    AppEngineAngelScript::CASAppScriptEngine engine;
    CASEngine& base = engine.GetEngine();
    if (!engine.ReplayInterface(WarmUpRecord(), nullptr) || base.GetModule() == nullptr)
        return 0;
    const std::uint64_t module = DigestModule(*base.GetModule());
    // Compiled after the replay, which has built the module it belongs to.
    AngelScript::asIScriptFunction* function = base.CompileFunctionText(kWarmUpFunction, "warm", 1);
    if (function == nullptr)
        return 0;
    const std::uint64_t digest = CombineDigests(module, DigestFunction(*function));
    // The reference is ours to give back, and is given back while the engine still exists.
    function->Release();
    engine.Disconnect();
    return digest;
}

} // namespace Velto::AngelScriptEngine::ScriptCheck
