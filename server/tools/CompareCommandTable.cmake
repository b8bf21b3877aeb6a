# Runs the command-table generator and compares its page with the committed one.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "velgor_command_table failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PAGE} ${OUTPUT} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  execute_process(COMMAND diff -u ${PAGE} ${OUTPUT})
  message(FATAL_ERROR "docs/scpi-commands.md is not what the command trees give (diff above).\n"
    "Regenerate it with: cmake --build <build folder> --target velgor_command_table_page\n"
    "and commit the page.")
endif()
