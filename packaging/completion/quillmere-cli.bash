# bash completion for quillmere-cli                                  -*- shell-script -*-
# Commands, their options and project files (*.qup); needs nothing of bash-completion.

_quillmere_cli_files()
{
    # $1: a glob the offered files must match (directories are always offered).
    local IFS=$'\n' f
    COMPREPLY=()
    for f in $(compgen -f -- "$cur"); do
        if [[ -d $f ]]; then
            COMPREPLY+=("$f/")
        elif [[ $f == $1 ]]; then
            COMPREPLY+=("$f")
        fi
    done
    compopt -o filenames -o nospace 2>/dev/null
    # A lone file gets its separating space back; a directory stays open for the next part.
    if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} != */ ]]; then
        compopt +o nospace 2>/dev/null
    fi
}

_quillmere_cli_declared()
{
    # What the program itself declares, so that a new service needs no change here:
    # "choices COMMAND ARGUMENT" gives the values of a choice argument, "fields SERVICE" the
    # account fields of a service (any case), each with its "=". One a line.
    "${COMP_WORDS[0]}" --declarations 2>/dev/null | awk -F'\t' -v what="$1" -v a="$2" -v b="$3" '
        what == "choices" && $1 == "argument" && $2 == a && $3 == b { n = split($7, v, "|"); for (i = 1; i <= n; i++) print v[i] }
        what == "fields" && $1 == "field" && tolower($2) == tolower(a) { print $3 "=" }'
}

_quillmere_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="project account urls exclude ledger harvest feeds links run preview blogger text tokenize"
    # The settings flags of run and preview; each takes a value.
    local settings="--wait --wait2 --per-run --per-run2 --body --dostrip --ping-url --pingwait --proxy \
        --proxyport --blogger-endpoint --blogger-host --blogger-domain --wordpress-domain --app-key \
        --ping-service --ping-host --pause --timeout --wordpress-api --blogger-client-id \
        --blogger-client-secret --blogger-auth-url --blogger-token-url --blogger-api-base --never-twice \
        --deadline --drop-tracking --retry-backoff --recheck"
    local takes_value=" --seed --runs --sort --max-pages --max-depth --max-time --delay --interval $settings "

    # The command is the first word after the global options.
    local i=1 command="" at=0
    while ((i < COMP_CWORD)); do
        case ${COMP_WORDS[i]} in
            --seed) ((i += 2)) ;;
            -*) ((i += 1)) ;;
            *) command=${COMP_WORDS[i]} at=$i; break ;;
        esac
    done
    COMPREPLY=()

    if [[ -z $command ]]; then
        [[ $prev == --seed ]] && return
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--seed --raw --help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    # An option's value: offer what it takes, or nothing.
    case $prev in
        --wordpress-api) COMPREPLY=($(compgen -W "auto xmlrpc rest" -- "$cur")); return ;;
        --body) COMPREPLY=($(compgen -W "0 1 2" -- "$cur")); return ;;
        --dostrip | --never-twice | --drop-tracking) COMPREPLY=($(compgen -W "0 1" -- "$cur")); return ;;
    esac
    if [[ $prev == --sort ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -W $'ID\nURL\nLast Visit' -- "$cur"))
        return
    fi
    [[ $takes_value == *" $prev "* ]] && return

    # Words after the command that are not options or option values: the arguments so far.
    local args=() j
    for ((j = at + 1; j < COMP_CWORD; j++)); do
        if [[ ${COMP_WORDS[j]} == -* ]]; then
            [[ $takes_value == *" ${COMP_WORDS[j]} "* ]] && ((j++))
            continue
        fi
        args+=("${COMP_WORDS[j]}")
    done
    local sub=${args[0]} n=${#args[@]} options=""

    case $command in
        project)
            ((n == 0)) && { COMPREPLY=($(compgen -W "new show set" -- "$cur")); return; }
            [[ $sub == show ]] && options="--show-passwords --options"
            if ((n >= 2)) && [[ $sub == set ]]; then
                COMPREPLY=($(compgen -W "bid= user= pass= url= wuser= wpass= wurl= pb= pw= cat= sig=" -- "$cur"))
                compopt -o nospace 2>/dev/null
                return
            fi
            ((n == 1)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            ;;
        account)
            ((n == 0)) && { COMPREPLY=($(compgen -W "show set connect" -- "$cur")); return; }
            ((n == 1)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            if [[ $sub == set || $sub == connect ]] && ((n == 2)); then
                COMPREPLY=($(compgen -W "$(_quillmere_cli_declared choices "account $sub" SERVICE)" -- "$cur"))
                return
            fi
            if [[ $sub == set ]] && ((n >= 3)); then
                COMPREPLY=($(compgen -W "$(_quillmere_cli_declared fields "${args[2]}")" -- "$cur"))
                compopt -o nospace 2>/dev/null
                return
            fi
            ;;
        urls | exclude)
            if ((n == 0)); then
                [[ $command == urls ]] && COMPREPLY=($(compgen -W "add import delete list requeue" -- "$cur"))
                [[ $command == exclude ]] && COMPREPLY=($(compgen -W "add list delete" -- "$cur"))
                return
            fi
            [[ $command == urls && $sub == list ]] && options="--sort"
            [[ $command == urls && $sub == requeue ]] && options="--failed --uncertain"
            ((n == 1)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            ((n == 2)) && [[ $sub == import && $cur != -* ]] && { _quillmere_cli_files '*'; return; }
            ;;
        ledger)
            options="--failed --uncertain"
            ((n == 0)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            ;;
        harvest)
            options="--single --sitemap --no-robots --max-pages --max-depth --max-time --delay"
            ((n == 0)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            ;;
        feeds)
            ((n == 0)) && { COMPREPLY=($(compgen -W "add list remove refresh discover import export" -- "$cur")); return; }
            [[ $sub == add ]] && options="--interval --use-content"
            [[ $sub == refresh ]] && options="--all --no-robots --delay"
            ((n == 1)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            ((n == 2)) && [[ ($sub == import || $sub == export) && $cur != -* ]] && { _quillmere_cli_files '*'; return; }
            ;;
        links)
            ((n == 1)) && { _quillmere_cli_files '*'; return; }
            ;;
        run | preview)
            options=$settings
            [[ $command == run ]] && options="--runs --forever $options"
            if [[ $cur != -* ]] && [[ $command == run || $n -eq 0 ]]; then
                _quillmere_cli_files '*.qup'
                return
            fi
            ;;
        blogger)
            ((n == 0)) && { COMPREPLY=($(compgen -W "connect" -- "$cur")); return; }
            options=$settings
            ((n == 1)) && [[ $cur != -* ]] && { _quillmere_cli_files '*.qup'; return; }
            ;;
        text | tokenize)
            ((n == 0)) && { _quillmere_cli_files '*'; return; }
            ;;
    esac
    [[ -n $options ]] && COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

complete -F _quillmere_cli quillmere-cli
