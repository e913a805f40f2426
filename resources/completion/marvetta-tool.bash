# bash completion for marvetta-tool: its commands, each command's options,
# the encodings --encoding takes there, the levels --level takes, and file
# names for its files.
# bash-completion loads it on demand from
# /usr/share/bash-completion/completions/marvetta-tool.

_marvetta_tool() {
  local cur prev words cword
  _init_completion || return

  local commands="count follow levels next rows search"
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]} options="" encodings=""
  case $command in
    count) options="--progress --encoding" encodings="default utf-16le utf-16be" ;;
    rows | levels) options="--encoding" encodings="default utf-16le utf-16be" ;;
    next)
      options="--backward --case-sensitive --regex --encoding"
      encodings="default ansi ascii utf-7 utf-8 utf-16be utf-16le"
      ;;
    search)
      options="--case-sensitive --regex --encoding --count --save --line-numbers --level --progress --follow"
      encodings="default ansi ascii utf-7 utf-8 utf-16be utf-16le"
      ;;
    follow) ;;
    *) return ;;
  esac

  case $prev in
    --encoding)
      COMPREPLY=($(compgen -W "$encodings" -- "$cur"))
      return
      ;;
    --save)
      _filedir
      return
      ;;
    --level)
      COMPREPLY=($(compgen -W "fatal error warn info debug trace none" -- "$cur"))
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif ((cword == 2)) || [[ $command == @(count|rows|search) ]]; then
    _filedir  # FILE comes first after every command; count, rows and search take several
  fi
}
complete -F _marvetta_tool marvetta-tool
