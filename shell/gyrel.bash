# SPDX-License-Identifier: MIT
# bash completion for gyrel(1): its options, and the values those take
# (file names of the formats each writes or reads, colours, layers).
# Installed as share/bash-completion/completions/gyrel, which bash-completion
# loads the first time gyrel is completed.

_gyrel()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    # --name=value: bash splits the word at "=" (COMP_WORDBREAKS).
    if [ "$cur" = "=" ]; then
        cur=
    elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    local IFS=$'\n'
    case $prev in
        --snapshot)
            COMPREPLY=($(compgen -o plusdirs -f -X '!*.@(png|svg|PNG|SVG)' -- "$cur")); return ;;
        --record)
            COMPREPLY=($(compgen -o plusdirs -f -X '!*.@(mp4|webm|gif|apng|png|svg|MP4|WEBM|GIF|APNG|PNG|SVG)' -- "$cur"))
            return ;;
        --results|--recipe)
            COMPREPLY=($(compgen -o plusdirs -f -- "$cur")); return ;;
        --colour|--color)
            COMPREPLY=($(compgen -W "$(_gyrel_colours)" -- "$cur")); return ;;
        --background)
            COMPREPLY=($(compgen -W "$(_gyrel_colours)"$'\n'none -- "$cur")); return ;;
        --layer)
            COMPREPLY=($(compgen -W $'background\nbottom\ntop\noverlay' -- "$cur")); return ;;
        --size)
            COMPREPLY=($(compgen -W $'600x600\n1200x1200\n1920x1080\n2400x2400\n3840x2160\n4000x4000' -- "$cur"))
            return ;;
        --at|--duration|--rate|--frames|--chunk|--pen|--shape|--window-id|-window-id|--output|--max-fps)
            return ;;  # a number or a name of the user's own
    esac
    case $cur in
        -*) COMPREPLY=($(compgen -W "$(_gyrel_options)" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -o plusdirs -f -- "$cur")) ;;  # the data file
    esac
}

_gyrel_options()
{
    printf '%s\n' --snapshot --record --at --duration --rate --frames --chunk --benchmark --results \
        --size --headless --colour --color --background --pen --shape --fullscreen \
        --window-id -window-id --root -root --wallpaper --output --layer --max-fps \
        --fps --info --recipe --help --version
}

_gyrel_colours()
{
    printf '%s\n' black white red lime green blue yellow cyan magenta orange purple grey gray silver navy
}

complete -o filenames -F _gyrel gyrel
