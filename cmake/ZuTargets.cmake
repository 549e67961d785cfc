# zu_library(NAME FOLDERS dir... [FILES file...] [EXCLUDE file...] [LINKS target...])
#   A static library made of every .cpp in the named folders (relative to the
#   current source directory) but the EXCLUDEd ones, plus the extra FILES.
function(zu_library name)
    cmake_parse_arguments(ZL "" "" "FOLDERS;FILES;EXCLUDE;LINKS" ${ARGN})
    set(sources)
    foreach(dir ${ZL_FOLDERS})
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    foreach(f ${ZL_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    foreach(f ${ZL_FILES})
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    if(NOT sources)
        # A subsystem whose folders hold headers only.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/platform)
        target_link_libraries(${name} INTERFACE ${ZL_LINKS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/platform)
    target_link_libraries(${name} PUBLIC ${ZL_LINKS})
endfunction()

# zu_test(NAME PREFIX prefix FOLDERS dir... [LINKS target...] [GUI] [TIMEOUT s] [LOCK resource]
#         [ENV NAME=value...])
#   One GoogleTest program per library, its cases discovered at test time.
#   ENV entries are set for every case (LD_LIBRARY_PATH must be, since the
#   loader reads it only when the process starts).
function(zu_test name)
    cmake_parse_arguments(ZT "GUI" "PREFIX;TIMEOUT;LOCK" "FOLDERS;FILES;LINKS;ENV" ${ARGN})
    set(sources)
    foreach(dir ${ZT_FOLDERS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    foreach(f ${ZT_FILES})
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ZT_LINKS} testsupport GTest::gtest)
    if(NOT ZT_GUI)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(NOT ZT_TIMEOUT)
        set(ZT_TIMEOUT 120)
    endif()
    # The tests run in tests/ and find their data in tests/data.
    set(props TIMEOUT ${ZT_TIMEOUT})
    if(ZT_LOCK)
        # Tests that share one thing of the display (its clipboard) take turns.
        list(APPEND props RESOURCE_LOCK ${ZT_LOCK})
    endif()
    if(ZT_GUI)
        # Mesa, fontconfig and Qt keep allocations past the end of main.
        list(APPEND props ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
    if(ZT_ENV)
        # The program is started through env(1), for its case listing as for
        # every case (the discovery takes the emulator of the target).
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ${ZT_ENV})
    endif()
    gtest_discover_tests(${name}
        TEST_PREFIX ${ZT_PREFIX}.
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        PROPERTIES ${props})
endfunction()
