include(GoogleTest)
# sonaro_library(name SOURCES ... DEPS ...): one static library per folder of src/.
function(sonaro_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(sonaro_${name} STATIC ${ARG_SOURCES})
    target_include_directories(sonaro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(sonaro_${name} PUBLIC sonaro_options ${ARG_DEPS})
endfunction()

# sonaro_gtest(name SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(sonaro_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sonaro_options sonaro_testsupport GTest::gtest GTest::gtest_main ${ARG_DEPS})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()

# sonaro_qtest(name SOURCES ... DEPS ...): a Qt Test executable (offscreen) registered with CTest.
function(sonaro_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sonaro_options sonaro_testsupport Qt6::Test ${ARG_DEPS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()
