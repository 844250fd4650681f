# cmake -DBUILD=<win32 build tree> -DOUT=<folder> -P make_zip.cmake
# The SDK install tree of the build, stripped, packed as OUT/tqvexa-<version>-sdk-win32.zip with
# one top folder of the same name. Prints the zip's path.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${BUILD}/CMakeCache.txt version_line REGEX "^CMAKE_PROJECT_VERSION:STATIC=")
string(REGEX REPLACE "^[^=]*=" "" version "${version_line}")
set(name tqvexa-${version}-sdk-win32)
string(RANDOM LENGTH 8 tag)
set(stage ${OUT}/.${name}-${tag})
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage}/${name} --strip
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    file(REMOVE_RECURSE ${stage})
    message(FATAL_ERROR "cmake --install ${BUILD} failed")
endif()
file(REMOVE ${OUT}/${name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${name}.zip --format=zip ${name}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE packed)
file(REMOVE_RECURSE ${stage})
if(NOT packed EQUAL 0)
    message(FATAL_ERROR "the zip could not be written")
endif()
message(STATUS "${OUT}/${name}.zip")
