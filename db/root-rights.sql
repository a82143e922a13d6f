-- What root, admitted without password from the local machine, may do on the
-- program's private server: everything on the program's own database and
-- the stop command, nothing else. Without this any local user could have the
-- server write files as the program's user (the general log, for one, can be
-- pointed at any path by whoever holds SUPER), install plugins or change the
-- accounts.
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
GRANT ALL PRIVILEGES ON `adverse_l`.* TO 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
GRANT SHUTDOWN ON *.* TO 'root'@'localhost', 'root'@'127.0.0.1', 'root'@'::1';
-- The installer's account for the system user "mysql" (socket login) is not used.
DROP USER IF EXISTS 'mysql'@'localhost';
