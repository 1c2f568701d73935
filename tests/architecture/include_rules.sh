#!/usr/bin/env bash
# Keeps the layers pointing one way. Each folder may include, with quotes,
# only the folders named for it below (its own included), only ui/ and
# dialup/ may include the toolkit (<Q...>), and only the MIME adapter in
# processing/ may include GMime (<gmime/...>), and only the OAuth client in
# mail/oauth/ may include libcurl (<curl/...>) and the JSON library
# (<nlohmann/...>). Prints every offending line.
set -u
root="$1"

declare -A allowed=(
  [platform]="platform"
  [core]="core platform"
  [store]="store core platform"
  [mail]="mail core platform"
  [processing]="processing store mail core platform"
  [digest]="digest processing store mail core platform"
  [engine]="engine digest processing store mail core platform"
  [cli]="cli engine digest processing store mail core platform"
  [ui]="ui engine digest processing store mail core platform dialup"
  [dialup]="dialup"
)
toolkit_allowed="ui dialup"
gmime_allowed="processing/MimeReader.cpp"
http_allowed="mail/oauth"

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest#*:}
    if [[ $line =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      [[ $target == */* ]] || continue # a file beside it
      prefix=${target%%/*}
      ok=0
      for a in ${allowed[$folder]}; do [ "$a" = "$prefix" ] && ok=1; done
      if [ $ok -eq 0 ]; then
        echo "$hit: $folder/ may not include $prefix/"
        status=1
      fi
    elif [[ $line =~ \#[[:space:]]*include[[:space:]]*\<gmime/ ]]; then
      case " $gmime_allowed " in
        *" ${file#"$root"/} "*) ;;
        *) echo "$hit: only the MIME adapter may include GMime"; status=1 ;;
      esac
    elif [[ $line =~ \#[[:space:]]*include[[:space:]]*\<(curl|nlohmann)/ ]]; then
      relative=${file#"$root"/}
      case "$relative" in
        "$http_allowed"/*) ;;
        *) echo "$hit: only the OAuth client ($http_allowed/) may include ${BASH_REMATCH[1]}"; status=1 ;;
      esac
    elif [[ $line =~ \#[[:space:]]*include[[:space:]]*\<Q[A-Za-z] ]]; then
      case " $toolkit_allowed " in
        *" $folder "*) ;;
        *) echo "$hit: $folder/ may not include the toolkit"; status=1 ;;
      esac
    fi
  done < <(grep -rnE '#\s*include' "$root/$folder" --include='*.h' --include='*.cpp' 2>/dev/null)
done
[ $status -eq 0 ] && echo "every include follows the layer table"
exit $status
