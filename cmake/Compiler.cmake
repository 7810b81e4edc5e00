# Warnings, link flags and sanitizers shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Module shutdown runs under the dynamic loader's lock: resolve everything at load time.
add_link_options(-Wl,-z,now)

if(KX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kx_module(name SHARED|STATIC ...) is plain add_library; deliverables that are COM
# servers export their entry points explicitly, everything else stays visible for tests.
