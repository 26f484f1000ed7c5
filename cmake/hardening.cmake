# The hardening Debian builds its programs with: fortified string and memory
# functions where the compiler optimises (_FORTIFY_SOURCE needs it, and warns
# without), the stack protector, and a read-only relocation table bound at
# start (relro, now). Sanitizer and fuzz builds go without: their runtimes
# replace the same functions, and the browser player's linker knows no -z.
if(NOT WADSHELL_SANITIZE AND NOT EMSCRIPTEN)
  add_compile_options(-fstack-protector-strong
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
