; Runs for ever: only a quit from outside the machine ends it.
.p816
.segment "CODE"
reset:
        clc
        xce
spin:   bra spin

.segment "VECTORS"
        .res 28
        .word reset             ; $FFFC: emulation-mode RESET
        .word 0
