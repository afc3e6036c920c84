# The page: web/ is built with node into the eight files the editor serves,
# packed into a zip archive in the order below and embedded in the module as
# the binary resource keltocompui_zip (namespace KeltoPageArchive).

set(KELTO_PAGE_ENTRIES
    shared/reverb.css
    app.js
    comp.css
    index.html
    parameter-schema.json
    kelto-compat.css
    kelto-compat.js
    kelto-dialog-base.css)

find_program(KELTO_NODE node REQUIRED)

juce_add_console_app(kelto-page-archive PRODUCT_NAME kelto-page-archive)
target_sources(kelto-page-archive PRIVATE "${PROJECT_SOURCE_DIR}/tools/page-archive/PageArchiveMain.cpp")
kelto_warnings_on("${PROJECT_SOURCE_DIR}/tools/page-archive/PageArchiveMain.cpp")
target_compile_definitions(kelto-page-archive PRIVATE JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0)
target_link_libraries(kelto-page-archive PRIVATE juce::juce_core kelto_juce_settings
                                                 juce::juce_recommended_config_flags)

set(kelto_page_dist "${CMAKE_BINARY_DIR}/web-dist")
set(KELTO_PAGE_DIST "${kelto_page_dist}" CACHE INTERNAL "The built page files")
set(KELTO_PAGE_ARCHIVE "${CMAKE_BINARY_DIR}/page-archive/kelto-comp-ui.zip" CACHE INTERNAL "The packed page")

file(GLOB_RECURSE kelto_page_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/web/src/*")
set(kelto_page_outputs)
foreach(entry IN LISTS KELTO_PAGE_ENTRIES)
    list(APPEND kelto_page_outputs "${kelto_page_dist}/${entry}")
endforeach()

add_custom_command(
    OUTPUT ${kelto_page_outputs}
    COMMAND "${KELTO_NODE}" "${PROJECT_SOURCE_DIR}/web/build.mjs" "${kelto_page_dist}"
    DEPENDS "${PROJECT_SOURCE_DIR}/web/build.mjs" "${PROJECT_SOURCE_DIR}/web/package-lock.json" ${kelto_page_sources}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/web"
    COMMENT "Building the page"
    VERBATIM)

add_custom_command(
    OUTPUT "${KELTO_PAGE_ARCHIVE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/page-archive"
    COMMAND kelto-page-archive "${KELTO_PAGE_ARCHIVE}" "${kelto_page_dist}" ${KELTO_PAGE_ENTRIES}
    DEPENDS kelto-page-archive ${kelto_page_outputs}
    COMMENT "Packing the page"
    VERBATIM)

juce_add_binary_data(KeltoPageArchive
    HEADER_NAME KeltoPageArchive.h
    NAMESPACE KeltoPageArchive
    SOURCES "${KELTO_PAGE_ARCHIVE}")
