# QuickJS from the release sources that scripts/setup.sh unpacks into third_party/quickjs.
set(QUICKJS_DIR ${PROJECT_SOURCE_DIR}/third_party/quickjs)
if(NOT EXISTS ${QUICKJS_DIR}/quickjs.c)
    message(FATAL_ERROR "QuickJS sources are missing in ${QUICKJS_DIR}: run scripts/setup.sh first")
endif()

add_library(quickjs STATIC
    ${QUICKJS_DIR}/quickjs.c
    ${QUICKJS_DIR}/libregexp.c
    ${QUICKJS_DIR}/libunicode.c
    ${QUICKJS_DIR}/cutils.c
    ${QUICKJS_DIR}/libbf.c)
target_compile_definitions(quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="2021-03-27"
                           PUBLIC CONFIG_BIGNUM)
target_compile_options(quickjs PRIVATE -w -Wno-array-bounds -Wno-format-truncation
                       -Wno-unused-variable -Wno-unused-but-set-variable -fwrapv)
target_include_directories(quickjs SYSTEM PUBLIC ${QUICKJS_DIR})
target_link_libraries(quickjs PUBLIC m dl Threads::Threads)
# Only AddressSanitizer reaches into the engine: its sources rely on behaviour that UBSan reports
# (signed shifts, NaN-boxing casts) and that is not ours to change.
if(QUENLO_SANITIZE MATCHES "address")
    target_compile_options(quickjs PRIVATE -fsanitize=address -fno-omit-frame-pointer)
endif()
