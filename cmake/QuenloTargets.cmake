# Helpers that give every target of ours the same flags, and that pick up folders by themselves so
# that a new source folder needs only its own CMakeLists.txt.

set(QUENLO_WARNINGS -Wall -Wextra -Werror)

function(quenlo_apply_flags target)
    target_compile_options(${target} PRIVATE ${QUENLO_WARNINGS})
    if(QUENLO_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${QUENLO_SANITIZE} -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=all)
        target_link_options(${target} PUBLIC -fsanitize=${QUENLO_SANITIZE})
    endif()
endfunction()

# quenlo_library(<folder name> SOURCES... [LIBS ...])
# Builds quenlo_<name> as a static library from every .cpp/.h in the calling folder (plus any extra
# SOURCES), with src/ on the include path so headers are included as "base/value.h".
function(quenlo_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    file(GLOB own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(quenlo_${name} STATIC ${own} ${ARG_SOURCES})
    target_include_directories(quenlo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quenlo_${name} PUBLIC ${ARG_LIBS})
    quenlo_apply_flags(quenlo_${name})
endfunction()

# quenlo_tests(<name> [GUI] LIBS ...)
# One test program <name>_tests from every *_test.cpp in the calling folder; each gtest case
# becomes a CTest test. GUI programs run on a QApplication, the others on a QCoreApplication.
function(quenlo_tests name)
    cmake_parse_arguments(ARG "GUI" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    add_executable(${name}_tests ${cases} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name}_tests PRIVATE quenlo_test_main_gui)
    else()
        target_link_libraries(${name}_tests PRIVATE quenlo_test_main_core)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} quenlo_test_support GTest::gmock)
    quenlo_apply_flags(${name}_tests)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Adds every child folder of the calling folder that has a CMakeLists.txt, except those named.
function(quenlo_add_child_folders)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        get_filename_component(leaf ${child} NAME)
        if(leaf IN_LIST ARG_EXCEPT)
            continue()
        endif()
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
