# Compile settings shared by every target of the project.
add_library(sonaro_options INTERFACE)
target_compile_options(sonaro_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow)
target_compile_definitions(sonaro_options INTERFACE QT_NO_KEYWORDS QT_NO_FOREACH)
if(SONARO_WERROR)
    target_compile_options(sonaro_options INTERFACE -Werror)
endif()
if(SONARO_SANITIZE)
    target_compile_options(sonaro_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                           -fno-sanitize-recover=undefined)
    target_link_options(sonaro_options INTERFACE -fsanitize=address,undefined)
endif()
