// The script checker with the probe of its filter, for the tests: they put it in the shipped
// checker's place.

#include "scripting/checker/program/ScriptCheckerProgram.h"
#include "scripting/checker/program/ScriptCheckerTesting.h"

int main(int argc, char** argv)
{
    using namespace Velto::AngelScriptEngine::ScriptCheck;
    return RunScriptChecker(argc, argv, &MakeCallForTesting);
}
