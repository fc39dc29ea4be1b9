# Makes the Debian package in a folder of its own and runs lintian on it: any error fails.
# cmake -DBUILD=<build folder> -P checkdeb.cmake
set(out ${BUILD}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND cpack -G DEB -B ${out} --config ${BUILD}/CPackConfig.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB deb ${out}/kadrix_*.deb)
execute_process(COMMAND lintian --fail-on error
    ${deb} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
message("${log}")
file(REMOVE_RECURSE ${out})
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian reports errors on ${deb}")
endif()
