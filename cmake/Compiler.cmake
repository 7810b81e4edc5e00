# Warnings, link flags and sanitizers shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Module shutdown runs under the dynamic loader's lock: resolve everything at load time.
add_link_options(-Wl,-z,now)

# Nothing replaces our functions from outside their library: calls within a library go straight
# to its own functions (and may be inlined) instead of through its symbol table.
add_compile_options(-fno-semantic-interposition)
add_link_options(-Wl,-Bsymbolic-functions)

if(KX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Libraries keep the default symbol visibility: the COM servers mark their entry points
# (KX_COM_EXPORT) so that they stay exported under -fvisibility=hidden too, and the unit tests
# link the libraries' other functions directly.
