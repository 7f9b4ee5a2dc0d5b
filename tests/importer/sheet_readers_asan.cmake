# The spreadsheet readers and the weekly grid built again with AddressSanitizer
# and UBSan, and run on damaged workbooks of every kind. Skipped when the whole
# build is already sanitized (TOLVANE_ASAN).
if(NOT TOLVANE_ASAN)
  pkg_check_modules(SHEET_ASAN_DEPS REQUIRED IMPORTED_TARGET libzip pugixml xlsxwriter)
  file(GLOB _sheet_asan_srcs CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/importer/sheet_*.cpp
    ${PROJECT_SOURCE_DIR}/src/importer/weekly_grid*.cpp
    ${PROJECT_SOURCE_DIR}/src/importer/guide_queries.cpp
    ${PROJECT_SOURCE_DIR}/src/config/unicode_case*.cpp)
  add_executable(test_sheet_readers_asan ${_sheet_asan_srcs}
    ${PROJECT_SOURCE_DIR}/src/config/text.cpp
    ${PROJECT_SOURCE_DIR}/src/config/local_datetime.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/clock.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/wall_clock.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/paths.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/file_io.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/importer/sheet_reader_corrupt_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/importer/sheet_test_workbooks.cpp)
  target_include_directories(test_sheet_readers_asan PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/importer)
  target_compile_options(test_sheet_readers_asan PRIVATE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1)
  target_link_options(test_sheet_readers_asan PRIVATE -fsanitize=address,undefined)
  target_link_libraries(test_sheet_readers_asan PRIVATE PkgConfig::SHEET_ASAN_DEPS GTest::gtest_main)
  target_compile_definitions(test_sheet_readers_asan PRIVATE
    TOLVANE_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  add_test(NAME sheet_readers_asan COMMAND test_sheet_readers_asan)
  set_tests_properties(sheet_readers_asan PROPERTIES TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
endif()
