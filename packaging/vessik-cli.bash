# bash completion for vessik-cli: commands, their options, and file arguments
# by type (logs for --log, captures for --pcap, audio for --greeting,
# folders for recordings).

_vessik_cli_options()
{
    case "$1" in
    decode) echo "--l2 --summary --json --jobs --log --pcap -Y --help" ;;
    trace) echo "--driver --l2 --count --log --pcap -Y --check --help" ;;
    check) echo "--log --pcap --json --min-severity --calls --help" ;;
    monitor) echo "--driver --controller --msn --accept --cip --wideband --no-presentation --trace --capi --count --help" ;;
    answer) echo "--greeting --record --driver --msn --rings --max-seconds --help" ;;
    forward) echo "list show set clear --driver --controller --trace --number --procedure --service --help" ;;
    export) echo "--pcap --pcapng -Y --help" ;;
    import) echo "--pcap --l2 --help" ;;
    dial) echo "--name --help" ;;
    record) echo "--driver --controller --remote --rotate-size --rotate-time --keep-days --keep-size --on-call --on-alert --min-severity --help" ;;
    calls) echo "--from --to --number --cause --failed --line --json --csv --extract --help" ;;
    store) echo "init prune --older-than --help" ;;
    esac
}

_vessik_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="decode fields trace monitor answer forward export import dial check record calls store"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}

    case "$prev" in
    --log)
        _filedir 'log'
        return ;;
    --pcap)
        _filedir '@(pcap|pcapng|cap)'
        return ;;
    --greeting)
        _filedir '@(wav|aiff|aif|flac|ogg|au)'
        return ;;
    --record)
        _filedir -d
        return ;;
    --driver)
        COMPREPLY=($(compgen -W "sim" -- "$cur"))
        _filedir 'so*'
        return ;;
    --accept)
        COMPREPLY=($(compgen -W "Telephony Fax_G2_G3 Data_64 Data_56 Fax_G4 Data_Standard Msg" -- "$cur"))
        return ;;
    --cip)
        COMPREPLY=($(compgen -W "CIPVoice CIPData_X75 CIPFax CIPMsg" -- "$cur"))
        return ;;
    --procedure)
        COMPREPLY=($(compgen -W "cfu cfb cfnr" -- "$cur"))
        return ;;
    --min-severity)
        COMPREPLY=($(compgen -W "chat note warning error" -- "$cur"))
        return ;;
    --controller)
        [[ $command == record ]] && COMPREPLY=($(compgen -W "all" -- "$cur"))
        return ;;
    --on-call | --on-alert)
        COMPREPLY=($(compgen -c -- "$cur"))
        return ;;
    -Y | --jobs | --count | --msn | --rings | --max-seconds | --number | --service | --name | --remote | \
        --rotate-size | --rotate-time | --keep-days | --keep-size | --from | --to | --cause | --line | --extract)
        return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vessik_cli_options "$command")" -- "$cur"))
        return
    fi
    case "$command" in
    forward)
        if [[ $cword -eq 2 ]]; then
            COMPREPLY=($(compgen -W "list show set clear" -- "$cur"))
        elif [[ $cword -eq 3 && ${words[2]} == @(set|clear) ]]; then
            COMPREPLY=($(compgen -W "cfu cfb cfnr" -- "$cur"))
        fi ;;
    export) _filedir 'log' ;;
    import) _filedir 'log' ;;
    record) _filedir -d ;;
    calls)
        # calls DIR, or calls DIR --extract ID OUT
        if [[ ${words[*]} == *--extract* && $cword -gt 3 ]]; then
            _filedir 'pcapng'
        else
            _filedir -d
        fi ;;
    esac
} &&
    complete -F _vessik_cli vessik-cli
