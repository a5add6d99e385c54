; Smallest firmware: reset into native mode and ask the emulator to quit.
.p816
.segment "CODE"
reset:
        clc
        xce
        .byte $42, $ff          ; WDM $FF: quit
spin:   bra spin

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
