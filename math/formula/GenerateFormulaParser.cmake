# Runs the antlr3 tool on the grammar. The tool prints many harmless "template error" lines and
# exits 0; its output is kept in a log beside the generated files and shown only on failure.
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(
  COMMAND "${ANTLR3_TOOL}" -lib "${LIB_DIR}" -fo "${OUT_DIR}" "${GRAMMAR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(WRITE "${OUT_DIR}/antlr3.log" "${output}")
foreach(name FormulaLexer.c FormulaLexer.h FormulaParser.c FormulaParser.h)
  if(NOT EXISTS "${OUT_DIR}/${name}")
    set(result "missing ${name}")
  endif()
endforeach()
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "antlr3 failed (${result}):\n${output}")
endif()
