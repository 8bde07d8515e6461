# Warnings for every target of the project; fatal when RX_WERROR is on (CI).
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference)
if(RX_WERROR)
  add_compile_options(-Werror)
endif()
