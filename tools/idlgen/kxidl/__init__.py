"""The interface generator (idl/README.md): lexer, model, parser, loader, resolution and checks, and
one emitter per generated file under emit/. idlgen.py beside this package is its command line."""
