"""Table families of tools/gen_charset_tables.py."""
