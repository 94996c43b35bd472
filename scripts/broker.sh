#!/usr/bin/env bash
# Runs a local message broker (Debian's ActiveMQ) for the cloud client's tests, benchmarks and
# the demo: STOMP on loopback only, no authentication, nothing persisted, no JMX.
#
#   scripts/broker.sh start PORT [PORT...]   start one broker serving every port; prints its PID
#   scripts/broker.sh stop PID               stop that broker and remove its folder
#
# start returns once every port answers CONNECT with CONNECTED (exit 1 when it does not within
# BROKER_START_TIMEOUT seconds, 60 by default; the broker is then stopped again). Exit 3 means Java
# or ActiveMQ is not installed, so callers can tell "cannot run here" from "failed".
set -euo pipefail

ACTIVEMQ_HOME=/usr/share/activemq
ACTIVEMQ_JAR="$ACTIVEMQ_HOME/bin/activemq.jar"

usage() {
    echo "usage: $0 start PORT [PORT...] | stop PID" >&2
    exit 2
}

# True when the port answers a STOMP CONNECT with CONNECTED.
answers_connect() {
    local port=$1 reply
    reply=$(timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port || exit 1
        printf 'CONNECT\nlogin:\npasscode:\n\n\0\n' >&3
        head -c 9 <&3
        printf 'DISCONNECT\n\n\0\n' >&3" 2>/dev/null || true)
    [ "$reply" = "CONNECTED" ]
}

# The broker's own folder, read back from its command line, so stop needs nothing but the PID.
broker_folder() {
    tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | sed -n 's/^-Dactivemq.base=//p' | head -n 1
}

stop_broker() {
    local pid=$1 folder
    folder=$(broker_folder "$pid")
    if [ -z "$folder" ] || [ ! -f "$folder/unitscope-broker" ]; then
        echo "$0: process $pid is not a broker started by this script" >&2
        return 1
    fi
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
        sleep 0.2
    fi
    rm -rf -- "$folder"
}

start_broker() {
    [ $# -ge 1 ] || usage
    for port in "$@"; do
        [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || {
            echo "$0: not a port: $port" >&2
            exit 2
        }
    done
    if ! command -v java >/dev/null 2>&1 || [ ! -f "$ACTIVEMQ_JAR" ]; then
        echo "$0: Java or ActiveMQ is missing (apt-get install activemq)" >&2
        exit 3
    fi
    for port in "$@"; do
        if answers_connect "$port"; then
            echo "$0: port $port is already served by another broker" >&2
            exit 1
        fi
    done

    local folder connectors=""
    folder=$(mktemp -d "${TMPDIR:-/tmp}/unitscope-broker.XXXXXX")
    touch "$folder/unitscope-broker"
    mkdir -p "$folder/conf" "$folder/data"
    for port in "$@"; do
        connectors+="            <transportConnector name=\"stomp$port\" uri=\"stomp://127.0.0.1:$port\"/>"$'\n'
    done
    cat >"$folder/conf/activemq.xml" <<XML
<beans xmlns="http://www.springframework.org/schema/beans"
       xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
       xsi:schemaLocation="http://www.springframework.org/schema/beans http://www.springframework.org/schema/beans/spring-beans-2.0.xsd
       http://activemq.apache.org/schema/core http://activemq.apache.org/schema/core/activemq-core.xsd">
    <broker xmlns="http://activemq.apache.org/schema/core" brokerName="unitscope" useJmx="false"
            persistent="false" advisorySupport="false" dataDirectory="$folder/data">
        <systemUsage>
            <systemUsage>
                <memoryUsage><memoryUsage limit="64 mb"/></memoryUsage>
                <tempUsage><tempUsage limit="256 mb"/></tempUsage>
            </systemUsage>
        </systemUsage>
        <transportConnectors>
$connectors        </transportConnectors>
    </broker>
</beans>
XML
    cat >"$folder/conf/log4j.properties" <<PROPS
log4j.rootLogger=WARN, file
log4j.appender.file=org.apache.log4j.FileAppender
log4j.appender.file.File=$folder/activemq.log
log4j.appender.file.layout=org.apache.log4j.PatternLayout
log4j.appender.file.layout.ConversionPattern=%d %-5p %c{1} - %m%n
PROPS

    local started
    started=$(date +%s.%N)
    # setsid: the broker leaves the caller's process group, so a Ctrl+C meant for a test run does
    # not kill it behind the test's back; the caller stops it by PID.
    # The broker's own folder is its working directory too: the caller's may be gone (a test's
    # temporary folder), and a JVM without a working directory does not start.
    cd "$folder"
    setsid java -Xms32M -Xmx256M -XX:+UseSerialGC -XX:TieredStopAtLevel=1 \
        --add-opens java.base/java.lang=ALL-UNNAMED \
        -Dlog4j.configuration="file:$folder/conf/log4j.properties" \
        -Dactivemq.classpath="$ACTIVEMQ_HOME/lib/" \
        -Dactivemq.home="$ACTIVEMQ_HOME" -Dactivemq.base="$folder" \
        -Dactivemq.conf="$folder/conf" -Dactivemq.data="$folder/data" \
        -jar "$ACTIVEMQ_JAR" start "xbean:file:$folder/conf/activemq.xml" \
        >"$folder/console.log" 2>&1 </dev/null &
    local pid=$!
    echo "$pid" >"$folder/pid"

    local deadline=$(($(date +%s) + ${BROKER_START_TIMEOUT:-60}))
    for port in "$@"; do
        until answers_connect "$port"; do
            if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
                echo "$0: the broker did not come up on port $port; its output:" >&2
                tail -n 20 "$folder/console.log" >&2 || true
                kill -9 "$pid" 2>/dev/null || true
                wait "$pid" 2>/dev/null || true
                rm -rf -- "$folder"
                exit 1
            fi
            sleep 0.1
        done
    done
    echo "$0: broker ready on port(s) $* after $(echo "$(date +%s.%N) - $started" | bc 2>/dev/null || echo "?") s" >&2
    echo "$pid"
}

case "${1:-}" in
start)
    shift
    start_broker "$@"
    ;;
stop)
    [ $# -eq 2 ] || usage
    stop_broker "$2"
    ;;
*)
    usage
    ;;
esac
