# The WebView2 SDK (NuGet package Microsoft.Web.WebView2), fetched by
# scripts/fetch-webview2-sdk.sh into .deps/ and never committed. Gives:
#   pelikent_webview2_sdk     an interface target with the SDK's header (and
#                             the one-line header mingw needs beside it)
#   PELIKENT_WEBVIEW2_HEADER  WebView2.h, for the test double's generator
#   PELIKENT_WEBVIEW2_LOADER  the x64 WebView2Loader.dll shipped beside pelikent.exe
if(TARGET pelikent_webview2_sdk)
  return()
endif()
set(PELIKENT_WEBVIEW2_SDK_VERSION "1.0.4314.35" CACHE STRING
    "Version of the NuGet package Microsoft.Web.WebView2 (scripts/fetch-webview2-sdk.sh fetches the same)")
set(PELIKENT_WEBVIEW2_SDK_DIR "${PROJECT_SOURCE_DIR}/.deps/webview2-sdk/${PELIKENT_WEBVIEW2_SDK_VERSION}" CACHE PATH
    "Folder of the unpacked WebView2 SDK package")
set(PELIKENT_WEBVIEW2_HEADER "${PELIKENT_WEBVIEW2_SDK_DIR}/build/native/include/WebView2.h" CACHE INTERNAL "")
set(PELIKENT_WEBVIEW2_LOADER "${PELIKENT_WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll" CACHE INTERNAL "")
if(NOT EXISTS "${PELIKENT_WEBVIEW2_HEADER}" OR NOT EXISTS "${PELIKENT_WEBVIEW2_LOADER}")
  message(FATAL_ERROR "The WebView2 SDK ${PELIKENT_WEBVIEW2_SDK_VERSION} is not in ${PELIKENT_WEBVIEW2_SDK_DIR}: "
                      "run scripts/fetch-webview2-sdk.sh")
endif()
add_library(pelikent_webview2_sdk INTERFACE)
target_include_directories(pelikent_webview2_sdk SYSTEM INTERFACE
  "${PELIKENT_WEBVIEW2_SDK_DIR}/build/native/include"
  "${PROJECT_SOURCE_DIR}/shell/src/backends/windows/mingw-compat")
