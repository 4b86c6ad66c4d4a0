/* dos.ld -- layout of a real-mode image: code at CS:100h, data in its own segment. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Size of the data segment (rodata, data, bss, heap, stacks) and of the
 * main stack at its top; a program may pass others with --defsym. */
PROVIDE(__data_size = 0x10000);
PROVIDE(__main_stack = 0x2000);
__isr_stack = 0x600;            /* one foreign-stack interrupt entry */
__isr_depth = 4;                /* nested foreign entries */

SECTIONS
{
    . = 0x100;
    .text : AT(0x100) {
        KEEP(*(.text.start))
        *(.text .text.*)
        *(.iplt)                /* empty: no PIC code */
        . = ALIGN(16);
    }
    __text_end = .;

    /* The data segment starts at offset 0 of its own paragraph.  One output
     * section for all its loaded parts keeps file offset and address in
     * step whatever the alignment of each part. */
    . = 0;
    .data : AT(__text_end) {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
        *(.data .data.*)
        *(.got .got.plt .igot.plt)
        . = ALIGN(2);
    }
    __data_end = .;
    __file_end = __text_end + __data_end;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __data_para = __text_end >> 4;
    __data_paras = __data_size >> 4;
    __stack_top = __data_size - 16;
    __isr_top = __stack_top - __main_stack;
    __heap_start = __bss_end;
    __heap_end = __isr_top - __isr_stack * __isr_depth;

    /DISCARD/ : { *(.rel.*) *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) *(.debug*) *(.stab*) }
}

ASSERT(__file_end - 0x100 <= 65279, "image file too large: DOS loads at most 65279 bytes")
ASSERT(__heap_end >= __heap_start + 256, "data segment too small: data, bss and stacks do not fit")
