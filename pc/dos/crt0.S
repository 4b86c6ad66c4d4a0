/* crt0.S -- entry of a real-mode image: segments, stack, bss, memory block. */
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        mov     %ds, %cs:dos_psp
        mov     %cs, %ax
        add     $__data_para, %ax
        mov     %ax, %cs:dos_dataseg

        /* Enough memory for the data segment?  PSP:2 is the top of the block. */
        mov     %ax, %bx
        add     $__data_paras, %bx
        jc      no_memory
        cmp     %ds:2, %bx
        ja      no_memory

        /* Give the rest back, so that programs can be run. */
        sub     %cs:dos_psp, %bx
        mov     %cs:dos_psp, %es
        mov     $0x4a, %ah
        int     $0x21
        jc      no_memory

        /* DOS leaves memory past the file as it was: clear bss. */
        mov     %cs:dos_dataseg, %ax
        mov     %ax, %es
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep     stosb

        mov     %es, %ax
        cli
        mov     %ax, %ss
        mov     $__stack_top, %esp
        sti
        mov     %ax, %ds
        xor     %ebp, %ebp
        calll   dos_start               /* never returns: it exits through 4Ch */

no_memory:
        push    %cs
        pop     %ds
        mov     $nomem_text, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4cff, %ax
        int     $0x21

nomem_text:
        .ascii  "Not enough memory\r\n$"

        /* Written through CS: the thunks need them before DS is known. */
        .globl  dos_psp, dos_dataseg
        .balign 2
dos_psp:        .word 0
dos_dataseg:    .word 0

        .section .note.GNU-stack, "", @progbits
