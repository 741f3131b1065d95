// The checking process of skin scripts each bundle carries beside its executable.

#include "scripting/checker/program/ScriptCheckerProgram.h"

int main(int argc, char** argv)
{
    return Velto::AngelScriptEngine::ScriptCheck::RunScriptChecker(argc, argv, nullptr);
}
