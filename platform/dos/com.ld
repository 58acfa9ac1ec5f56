/* A flat .COM image: loaded at offset 100h of its segment, code, data and
   zeroed data in one piece, the stack at the top of the same 64 KiB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* A whole call reaches about 2.3 KiB of stack (the stack-measuring builds
   tell); 6 KiB leaves room for the interrupts that run on it. */
STACKMIN = 0x1800;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    __stacktop = 0xFFFC;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors would not be run")
ASSERT(__bss_end + STACKMIN <= __stacktop, "the image leaves too little room for the stack")
