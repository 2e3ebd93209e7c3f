<?php
// Installs the test site without the web installer: run by wp.sh with the PHP command line.
// Input in the environment: QM_WP_DOCROOT, QM_WP_USER, QM_WP_PASSWORD, QM_WP_CATEGORIES ("A|B").
// Prints CATEGORY_IDS=<id>,<id> in the order of the names.

$_SERVER['HTTP_HOST'] = '127.0.0.1';
$_SERVER['SERVER_NAME'] = '127.0.0.1';
$_SERVER['REQUEST_URI'] = '/';
$_SERVER['REQUEST_METHOD'] = 'GET';
$_SERVER['SERVER_PROTOCOL'] = 'HTTP/1.1';

define('WP_INSTALLING', true);
require getenv('QM_WP_DOCROOT') . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';

// The site has no mail server; the welcome mail is not sent at all.
add_filter('pre_wp_mail', '__return_false');

// Stored as the install page stores it: WordPress compares the slashed form of a password
// (XML-RPC arguments and login fields are slashed before the check).
$result = wp_install('Quillmere Test Blog', getenv('QM_WP_USER'), 'quill@example.invalid', false, '',
                     wp_slash(getenv('QM_WP_PASSWORD')));
if (empty($result['user_id'])) {
    fwrite(STDERR, "wp_install gave no user\n");
    exit(1);
}

$ids = array();
foreach (explode('|', getenv('QM_WP_CATEGORIES')) as $name) {
    $term = wp_insert_term($name, 'category');
    if (is_wp_error($term)) {
        fwrite(STDERR, 'category ' . $name . ': ' . $term->get_error_message() . "\n");
        exit(1);
    }
    $ids[] = $term['term_id'];
}
echo 'CATEGORY_IDS=' . implode(',', $ids) . "\n";
