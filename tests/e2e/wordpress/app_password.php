<?php
// Makes an application password for the test site's user through WordPress itself, as the
// user's profile page does: run by wp.sh with the PHP command line while the site runs.
// Input in the environment: QM_WP_DOCROOT, QM_WP_USER. Prints the password, nothing else.

$_SERVER['HTTP_HOST'] = '127.0.0.1';
$_SERVER['SERVER_NAME'] = '127.0.0.1';
$_SERVER['REQUEST_URI'] = '/';
$_SERVER['REQUEST_METHOD'] = 'GET';
$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';

require getenv('QM_WP_DOCROOT') . '/wp-load.php';

$user = get_user_by('login', getenv('QM_WP_USER'));
if (!$user) {
    fwrite(STDERR, "no such user\n");
    exit(1);
}
if (!wp_is_application_passwords_available_for_user($user)) {
    fwrite(STDERR, "application passwords are not available on this site\n");
    exit(1);
}
$made = WP_Application_Passwords::create_new_application_password($user->ID, array('name' => 'quillmere-test'));
if (is_wp_error($made)) {
    fwrite(STDERR, $made->get_error_message() . "\n");
    exit(1);
}
echo WP_Application_Passwords::chunk_password($made[0]);
