; Callers of the slot-7 entries, loaded at $1000 by the SmartPort tests.
; Each makes one call and stops right behind it, so the registers are as
; the call left them and the stop address shows where the caller resumed.
; The tests set the inline command byte and list pointer of each call.
.p816
.segment "CODE"
.org $1000
prodos_call:                    ; $1000: ProDOS block-driver entry, $42-$47 set
        jsr $C780
        stp                     ; $1003

        .res $1010 - *
standard_call:                  ; $1010: SmartPort entry, standard command
        jsr $C783
        .byte $00               ; $1013: command
        .word $0300             ; $1014: parameter list
        stp                     ; $1016

        .res $1020 - *
extended_call:                  ; $1020: SmartPort entry, extended command
        jsr $C783
        .byte $40               ; $1023: command
        .dword $00000300        ; $1024: parameter list
        stp                     ; $1028
