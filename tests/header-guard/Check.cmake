# cmake -DBUILD_DIR=... -DHEADER=... -DSEEN=<target> -DHIDDEN=<target> -P Check.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${SEEN}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SEEN}, which links the module of ${HEADER}, does not build:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${HIDDEN}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${HIDDEN} includes ${HEADER} without linking its module")
endif()
# clang says "'<header>' file not found", GCC "<header>: No such file or directory".
string(FIND "${out}" "${HEADER}' file not found" clang_says)
string(FIND "${out}" "${HEADER}: No such file or directory" gcc_says)
if(clang_says EQUAL -1 AND gcc_says EQUAL -1)
  message(FATAL_ERROR "${HIDDEN} failed, but not for want of ${HEADER}:\n${out}")
endif()
